#include "qm/core/sync/sync_client.h"

#include "error_body.h"
#include "http_transport.h"
#include "qm/core/sync/server_url.h"
#include "qm/core/util/secure_memory.h"
#include "reason_phrase.h"

#ifndef QM_PROGRAM_VERSION
#error "QM_PROGRAM_VERSION must be set by the build"
#endif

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

SyncError error_from_answer(const HttpAnswer& answer) {
  const std::string_view text(reinterpret_cast<const char*>(answer.body.data()),
                              answer.body.size());
  if (auto body = read_error_body(text))
    return SyncError::server(answer.status, std::move(body->code), std::move(body->message));
  return SyncError::server(answer.status, "http",
                           "服务器返回 " + std::to_string(answer.status) + " " +
                               std::string(reason_phrase(answer.status)));
}

}  // namespace

bool is_header_value(std::string_view value) {
  for (const char ch : value) {
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      return false;
  }
  return true;
}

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
  HttpSettings settings;
  settings.user_agent = std::string("Quivermarsh/") + QM_PROGRAM_VERSION;
  settings.connect_timeout = options.connect_timeout;
  auto http = HttpTransport::make(std::move(settings));
  if (!http.ok())
    return SyncError::network(std::move(http).error());
  SyncClient client;
  client.http_ = std::move(http).value();
  client.base_url_ = normalise_server_url(server_url);
  client.options_ = options;
  return client;
}

SyncClient SyncClient::with_token(std::string_view token) const {
  SyncClient copy = *this;
  copy.token_ = std::make_shared<const SecretString>(token);
  return copy;
}

std::string SyncClient::events_url() const {
  return sync::events_url(base_url_);
}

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
  if (client.token_ != nullptr)
    headers_.emplace_back("Authorization", "Bearer " + std::string(client.token_->view()));
}

ApiRequest& ApiRequest::json_body(SecretString body) {
  owned_body_ = SecretBytes(body.bytes());
  body_ = owned_body_.view();
  has_body_ = true;
  headers_.emplace_back("content-type", "application/json");
  return *this;
}

ApiRequest& ApiRequest::json_body(std::string body) {
  owned_body_ = SecretBytes(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
  secure_zero(body.data(), body.size());
  body_ = owned_body_.view();
  has_body_ = true;
  headers_.emplace_back("content-type", "application/json");
  return *this;
}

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
  HttpCall call;
  call.method = method_;
  call.url = url_;
  for (auto& [name, value] : headers_) {
    // libcurl sends header values as given; a line break would smuggle in a header of its own.
    if (!is_header_value(name) || !is_header_value(value))
      return SyncError::network("请求头的值不合法");
    call.headers.push_back({name, value});
  }
  call.has_body = has_body_;
  call.body = body_;
  call.timeout = timeout_;
  call.max_body = expect == Expect::kRaw ? options_.max_blob_bytes : options_.max_record_bytes;
  auto result = http_->perform(call);
  // The Authorization value holds the device token.
  for (auto& header : call.headers)
    secure_zero(header.value.data(), header.value.size());
  for (auto& header : headers_)
    secure_zero(header.second.data(), header.second.size());
  owned_body_.clear();
  if (!result.ok()) {
    const HttpFailure& failure = result.error();
    if (failure.phase == HttpFailure::Phase::kHead || expect == Expect::kRaw)
      return SyncError::network(failure.text);
    if (failure.status < 200 || failure.status > 299)
      return error_from_answer(HttpAnswer{failure.status, {}, {}});
    if (failure.timed_out || failure.too_large)
      return malformed();
    return SyncError::network("响应格式不正确：" + failure.text);
  }
  HttpAnswer answer = std::move(result).value();
  if (answer.status < 200 || answer.status > 299)
    return error_from_answer(answer);
  Answer out;
  out.no_content = answer.status == 204;
  if (!out.no_content)
    out.body = std::move(answer.body);
  return out;
}

SyncResult<void> ApiRequest::send_unit() {
  QM_TRY_ASSIGN(Answer answer, exchange(Expect::kRecord));
  if (answer.no_content || is_json_null(answer.body))
    return {};
  return malformed();
}

SyncResult<std::vector<std::uint8_t>> ApiRequest::send_raw() {
  QM_TRY_ASSIGN(Answer answer, exchange(Expect::kRaw));
  return std::move(answer.body);
}

}  // namespace qm::core::sync
