/*
 * Builds requests to the sync server and sorts each outcome into an answer or a SyncError.
 * SyncClient holds the shared HTTP client, base URL, options and token, and request() hands them
 * to an ApiRequest, whose setters add headers, body and time-out. The send methods go through
 * exchange(), which makes the transfer, wipes the header values and the owned body, and classifies
 * failures. An ApiRequest is therefore meant for one send.
 */
#include "qm/core/sync/sync_client.h"

#include <algorithm>

#include "error_body.h"
#include "qm/core/program_version.h"
#include "qm/core/sync/server_url.h"
#include "qm/core/util/secure_memory.h"
#include "reason_phrase.h"

namespace qm::core::sync {

namespace {

constexpr std::string_view kMalformedText = "响应格式不正确：error decoding response body";

bool is_json_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// True when the body is the JSON text null with optional blanks around it.
bool is_json_null(std::span<const std::uint8_t> body) {
  std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  while (!text.empty() && is_json_space(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && is_json_space(text.back()))
    text.remove_suffix(1);
  return text == "null";
}

// A body that is an error record supplies code and message. Anything else, including the empty
// body passed when the real one was lost, gets the code "http" and a text built from the status.
SyncError error_from_answer(std::uint16_t status, std::span<const std::uint8_t> body) {
  const std::string_view text(reinterpret_cast<const char*>(body.data()), body.size());
  if (auto record = read_error_body(text))
    return SyncError::server(status, std::move(record->code), std::move(record->message));
  return SyncError::server(
      status, "http",
      "服务器返回 " + std::to_string(status) + " " + std::string(reason_phrase(status)));
}

// The texts of failures decided by the HTTP client itself, as this client has always worded
// them; outside causes travel as the system or the TLS library gives them.
std::string failure_text(const net::NetError& error) {
  switch (error.code) {
    case net::NetErrorCode::kTimedOut:
      return "operation timed out";
    case net::NetErrorCode::kTooLarge:
      return "answer body too large";
    case net::NetErrorCode::kTooManyRedirects:
      return "too many redirects";
    case net::NetErrorCode::kRedirectRefused:
      return "redirect to another server refused";
    default:
      return error.cause.empty() ? std::string(error.text()) : error.cause;
  }
}

// Collects an answer body as bytes.
class ByteSink final : public net::BodySink {
 public:
  // Keeps a reference to the caller's vector, which must outlive the sink.
  ByteSink(std::vector<std::uint8_t>& body, std::size_t cap) : body_(body), cap_(cap) {}
  // A blob answer announces its length: taking the room at once spares copying the growing
  // body over and over. The announced length is the server's word, so never above the cap.
  void begin(std::uint16_t, std::optional<std::uint64_t> length) override {
    body_.clear();
    // The minimum is taken in 64 bits before the cast, so a huge announced length cannot be
    // truncated: the result is at most cap_.
    if (length)
      body_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(*length, cap_)));
  }
  // Does not count against cap_ here; the limit on the body is passed to the HTTP client as
  // max_body.
  bool write(std::span<const std::uint8_t> bytes) override {
    body_.insert(body_.end(), bytes.begin(), bytes.end());
    return true;
  }

 private:
  std::vector<std::uint8_t>& body_;
  std::size_t cap_;
};

}  // namespace

// Accepts 1 to 128 ASCII letters, digits, '_' and '-'. With '/', '.', '?' and '%' excluded, an
// accepted id stays one path segment and needs no escaping.
bool is_path_identifier(std::string_view id) {
  if (id.empty() || id.size() > 128)
    return false;
  for (const char c : id) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '_' || c == '-';
    if (!ok)
      return false;
  }
  return true;
}

SyncResult<SyncClient> SyncClient::make(std::string_view server_url, SyncClientOptions options) {
  net::HttpClientOptions http_options;
  http_options.user_agent = std::string(program_user_agent());
  // Self-hosted account servers may be addressed over plain http.
  http_options.allow_plain_http = true;
  auto http = net::HttpClient::make(std::move(http_options));
  if (!http.ok())
    return SyncError::network(std::string(http.error().text()));
  SyncClient client;
  client.http_ = std::make_shared<const net::HttpClient>(std::move(http).value());
  client.base_url_ = normalise_server_url(server_url);
  client.options_ = options;
  return client;
}

// Sets the token on a copy, leaving this client's own token as it was; both go on sharing one HTTP
// client.
SyncClient SyncClient::with_token(std::string_view token) const {
  SyncClient copy = *this;
  copy.token_ = std::make_shared<const SecretString>(token);
  return copy;
}

std::string SyncClient::events_url() const {
  // The qualifier is needed: a plain events_url would find this member function instead of the
  // free one.
  return sync::events_url(base_url_);
}

// The path is appended as given. It must begin with "/", because normalise_server_url() has
// removed any trailing slash from the base.
ApiRequest SyncClient::request(HttpMethod method, std::string_view path) const {
  ApiRequest request(*this, method, base_url_ + std::string(path));
  return request;
}

ApiRequest::ApiRequest(const SyncClient& client, HttpMethod method, std::string url)
    : http_(client.http_),
      options_(client.options_),
      method_(method),
      url_(std::move(url)),
      timeout_(client.options_.request_timeout) {
  // A client without a token sends no Authorization header at all.
  if (client.token_ != nullptr)
    headers_.emplace_back("Authorization", "Bearer " + std::string(client.token_->view()));
}

ApiRequest& ApiRequest::json_body(SecretString body) {
  owned_body_ = SecretBytes(body.bytes());
  // The view points into owned_body_, so it is taken after the assignment, and owned_body_ must
  // stay unchanged until the transfer ends.
  body_ = owned_body_.view();
  has_body_ = true;
  headers_.emplace_back("content-type", "application/json");
  return *this;
}

ApiRequest& ApiRequest::json_body(std::string body) {
  owned_body_ = SecretBytes(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  // Wipes this parameter once its bytes are in owned_body_. A caller that passes a copy instead of
  // moving keeps its own text.
  secure_zero(body.data(), body.size());
  body_ = owned_body_.view();
  has_body_ = true;
  headers_.emplace_back("content-type", "application/json");
  return *this;
}

// Unlike json_body(), this stores just a view, so the caller's bytes must stay valid until the
// send returns.
ApiRequest& ApiRequest::raw_body(std::span<const std::uint8_t> bytes, std::string content_type) {
  body_ = bytes;
  has_body_ = true;
  headers_.emplace_back("content-type", std::move(content_type));
  return *this;
}

ApiRequest& ApiRequest::header(std::string name, std::string value) {
  headers_.emplace_back(std::move(name), std::move(value));
  return *this;
}

ApiRequest& ApiRequest::timeout(std::chrono::milliseconds timeout) {
  timeout_ = timeout;
  return *this;
}

SyncError ApiRequest::malformed() {
  return SyncError::network(std::string(kMalformedText));
}

SyncResult<ApiRequest::Answer> ApiRequest::exchange(Expect expect) {
  std::vector<net::HttpHeader> headers;
  headers.reserve(headers_.size());
  for (const auto& [name, value] : headers_)
    headers.push_back({name, value});
  net::HttpRequest call;
  call.method = method_;
  call.url = url_;
  call.headers = headers;
  if (has_body_)
    call.body = body_;
  call.timeouts.connect = options_.connect_timeout;
  call.timeouts.head = timeout_;
  call.timeouts.body = timeout_;
  // One cap serves both the client's size limit and the sink's reservation; blobs and records have
  // separate limits.
  call.max_body = expect == Expect::kRaw ? options_.max_blob_bytes : options_.max_record_bytes;
  call.redirects = net::Redirects::kSameOrigin;
  std::vector<std::uint8_t> body;
  ByteSink sink(body, call.max_body);
  auto result = http_->stream(call, sink);
  // The Authorization value holds the device token.
  for (auto& header : headers_)
    secure_zero(header.second.data(), header.second.size());
  // Comes before the result is examined, so all returns below follow the wipe. A second send would
  // carry zeroed header values and no owned body.
  owned_body_.clear();
  if (!result.ok()) {
    const net::NetError& failure = result.error();
    using net::NetErrorCode;
    if (failure.code == NetErrorCode::kBadHeader)
      return SyncError::network(std::string(failure.text()));
    // Redirect failures count as no answer even if they carry a status, since that status would
    // belong to the redirect.
    const bool no_answer = failure.status == 0 || failure.code == NetErrorCode::kRedirectRefused ||
                           failure.code == NetErrorCode::kTooManyRedirects;
    if (no_answer || expect == Expect::kRaw)
      return SyncError::network(failure_text(failure));
    // The body was lost but the status is known and decides: a 500 whose body times out is still
    // reported as a server error.
    if (failure.status < 200 || failure.status > 299)
      return error_from_answer(failure.status, {});
    // The status is 2xx from here on, yet the record is unreadable. A time-out or excess size
    // gives the fixed text; other failures add their cause.
    if (failure.code == NetErrorCode::kTimedOut || failure.code == NetErrorCode::kTooLarge)
      return malformed();
    return SyncError::network("响应格式不正确：" + failure_text(failure));
  }
  const std::uint16_t status = result->status;
  if (status < 200 || status > 299)
    return error_from_answer(status, body);
  Answer out;
  out.no_content = status == 204;
  if (!out.no_content)
    out.body = std::move(body);
  return out;
}

SyncResult<void> ApiRequest::send_unit() {
  QM_TRY_ASSIGN(Answer answer, exchange(Expect::kRecord));
  // Success without data is either a 204 or a JSON null. A 200 with an empty body is neither, so
  // it is malformed.
  if (answer.no_content || is_json_null(answer.body))
    return {};
  return malformed();
}

SyncResult<std::vector<std::uint8_t>> ApiRequest::send_raw() {
  QM_TRY_ASSIGN(Answer answer, exchange(Expect::kRaw));
  // A 204 gives an empty vector here, not an error.
  return std::move(answer.body);
}

}  // namespace qm::core::sync
