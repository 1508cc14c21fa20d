/*
 * Sends HTTP requests through libcurl and decides itself which redirects to follow. Setup prepares
 * libcurl once per process and builds a share handle for connections, DNS results and TLS
 * sessions, which the client holds through a shared pointer. Each request is checked for bad
 * header bytes, then run hop by hop with the body going to a sink, and every redirect answer is
 * judged before the next hop starts. The buffered variant runs the same loop with a string as its
 * sink. When a hop fails, request values are blanked out of the error's cause.
 */
#include "qm/core/net/http_client.h"

#include <curl/curl.h>

#include <array>
#include <mutex>

#include "curl_hop.h"
#include "qm/core/util/text.h"
#include "url_parts.h"

namespace qm::core::net {
namespace {

using SteadyClock = std::chrono::steady_clock;

bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Collects a whole body into a string.
class StringSink final : public BodySink {
 public:
  explicit StringSink(std::string& body) : body_(body) {}
  // Starts the body over, so the string holds only what was written since the latest begin.
  void begin(std::uint16_t, std::optional<std::uint64_t>) override { body_.clear(); }
  bool write(std::span<const std::uint8_t> bytes) override {
    body_.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return true;
  }

 private:
  std::string& body_;
};

// The secret must not be empty: an empty one matches at every position and the loop would never
// end. The length check in scrubbed guarantees this. The search resumes behind the inserted
// marker, so replaced text is not matched again.
void replace_all(std::string& text, std::string_view secret) {
  constexpr std::string_view kHidden = "…";
  for (std::size_t at = text.find(secret); at != std::string::npos;
       at = text.find(secret, at + kHidden.size())) {
    text.replace(at, secret.size(), kHidden);
  }
}

// Error texts travel to the log and the interface; whatever of the request could be a token
// is taken out of them, in case a library ever quotes it.
NetError scrubbed(NetError error, const HttpRequest& request, std::string_view url) {
  if (error.cause.empty())
    return error;
  // Short values would turn ordinary words into ellipses and hide nothing worth hiding.
  constexpr std::size_t kShortest = 4;
  // The list holds each part both as written and percent-decoded, so a quote in either form is
  // found.
  for (const SecretString& part : secret_parts_of(url)) {
    if (part.size() >= kShortest)
      replace_all(error.cause, part.view());
  }
  for (const HttpHeader& header : request.headers) {
    if (header.value.size() >= kShortest)
      replace_all(error.cause, header.value);
  }
  return error;
}

}  // namespace

std::optional<std::uint64_t> content_length_value(std::string_view value) {
  // One leading plus sign is dropped, so "+42" reaches the number reader as "42"; a second one
  // would stay in the text.
  if (value.starts_with('+'))
    value.remove_prefix(1);
  return read_decimal<std::uint64_t>(value);
}

// A status not listed here, such as 418, gives an empty view, so callers must cope with a missing
// phrase. The views point at literals and stay valid for the whole run.
std::string_view http_reason_phrase(std::uint16_t status) {
  switch (status) {
    case 200:
      return "OK";
    case 201:
      return "Created";
    case 202:
      return "Accepted";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 406:
      return "Not Acceptable";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 410:
      return "Gone";
    case 413:
      return "Payload Too Large";
    case 416:
      return "Range Not Satisfiable";
    case 429:
      return "Too Many Requests";
    case 500:
      return "Internal Server Error";
    case 501:
      return "Not Implemented";
    case 502:
      return "Bad Gateway";
    case 503:
      return "Service Unavailable";
    case 504:
      return "Gateway Timeout";
    default:
      return {};
  }
}

bool is_header_value(std::string_view value) {
  for (const char ch : value) {
    // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as a control
    // character; the cast lets bytes from 0x80 up pass.
    const auto c = static_cast<unsigned char>(ch);
    if ((c < 0x20 && c != '\t') || c == 0x7F)
      return false;
  }
  return true;
}

// Options and share handle behind a client. It can't be copied, because the raw handle has one
// owner and libcurl keeps this object's address for the lock callbacks.
struct HttpClient::Pool {
  HttpClientOptions options;
  CURLSH* share = nullptr;
  // One mutex per kind of shared data, so work on DNS entries does not wait for TLS sessions.
  // Mutable because the callbacks reach the pool through a const pointer.
  mutable std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<const Pool*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<const Pool*>(user)->locks[data].unlock();
  }

  Pool() = default;
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;
  ~Pool() {
    // Runs before the members are destroyed, so the mutexes still exist if libcurl calls the lock
    // callbacks during cleanup.
    if (share != nullptr)
      curl_share_cleanup(share);
  }
};

HttpClient::HttpClient(std::shared_ptr<const Pool> pool) : pool_(std::move(pool)) {}

Result<HttpClient, NetError> HttpClient::make(HttpClientOptions options) {
  // A function-local static runs once even when several threads arrive together. Its result is
  // kept, so a failed setup makes every later call fail too.
  static const CURLcode init = curl_global_init(CURL_GLOBAL_DEFAULT);
  if (init != CURLE_OK)
    return NetError::of(NetErrorCode::kSetup);
  auto pool = std::make_shared<Pool>();
  pool->options = std::move(options);
  pool->share = curl_share_init();
  if (pool->share == nullptr)
    return NetError::of(NetErrorCode::kSetup);
  // The chain stops at the first option that is refused. Lock callbacks and their user pointer
  // come before the shared data kinds, so nothing is shared without locking in place. On failure
  // the pool's destructor releases the handle.
  const bool ok =
      curl_share_setopt(pool->share, CURLSHOPT_LOCKFUNC, &Pool::lock) == CURLSHE_OK &&
      curl_share_setopt(pool->share, CURLSHOPT_UNLOCKFUNC, &Pool::unlock) == CURLSHE_OK &&
      curl_share_setopt(pool->share, CURLSHOPT_USERDATA, pool.get()) == CURLSHE_OK &&
      curl_share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT) == CURLSHE_OK &&
      curl_share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) == CURLSHE_OK &&
      curl_share_setopt(pool->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION) == CURLSHE_OK;
  if (!ok)
    return NetError::of(NetErrorCode::kSetup);
  return HttpClient(std::move(pool));
}

Result<HttpResponse, NetError> HttpClient::send(const HttpRequest& request) const {
  HttpResponse response;
  // The sink writes straight into response.body while stream runs; the return value of stream
  // supplies only the head.
  StringSink sink(response.body);
  QM_TRY_ASSIGN(response.head, stream(request, sink));
  return response;
}

Result<HttpHead, NetError> HttpClient::stream(const HttpRequest& request, BodySink& sink) const {
  for (const HttpHeader& header : request.headers) {
    // libcurl sends header lines as given; a line break would smuggle in a header of its own.
    if (!is_header_value(header.name) || !is_header_value(header.value))
      return NetError::of(NetErrorCode::kBadHeader);
  }
  const bool follow = request.redirects != Redirects::kNone;
  const bool same_origin = request.redirects == Redirects::kSameOrigin;
  HopTarget target{request.method, request.url, request.body.has_value(), follow,
                   SteadyClock::time_point::max()};
  // One deadline, fixed before the first hop, covers the whole chain, so redirects can't stretch
  // the total time. A total of zero or less means no limit.
  if (request.timeouts.total.count() > 0)
    target.total_deadline = SteadyClock::now() + request.timeouts.total;
  const std::optional<Origin> origin = follow ? origin_of(request.url) : std::nullopt;
  const HopSettings settings{pool_->options, pool_->share};
  // Declared outside the loop so that the address text outlives the iteration that received it.
  std::string next_url;
  for (int hops = 0;; ++hops) {
    auto hop = curl_hop(settings, request, target, sink);
    // The cause may quote the first address or the one reached by redirects, so both are blanked.
    if (!hop.ok())
      return scrubbed(scrubbed(std::move(hop).error(), request, request.url), request, target.url);
    HttpHead head = std::move(hop).value();
    // With following switched off, or without a location, a redirect status is an ordinary answer
    // and goes back to the caller. The limit counts hops already followed: with max_redirects at
    // 2, the third redirect answer is an error.
    if (!follow || !is_redirect(head.status) || head.location.empty())
      return head;
    // Followed by hand, so that no body or token ever leaves for another origin or for plain
    // text.
    if (hops >= request.max_redirects)
      return NetError::of(NetErrorCode::kTooManyRedirects, head.status);
    const std::optional<Origin> next = origin_of(head.location);
    // Two empty optionals compare equal, so origin is tested first; otherwise two unparsable
    // addresses would pass as the same origin. Outside the same-origin mode the target only has to
    // parse and use https.
    const bool allowed = same_origin ? origin && next == origin : next && next->scheme == "https";
    if (!allowed)
      return NetError::of(NetErrorCode::kRedirectRefused, head.status);
    next_url = std::move(head.location);
    target.url = next_url;
    // 303 continues as a GET without a body, and so do 301 and 302 after a POST. In the other
    // cases, 307 and 308 among them, method and body flag carry over to the next hop.
    if (head.status == 303 ||
        ((head.status == 301 || head.status == 302) && target.method == HttpMethod::kPost)) {
      target.method = HttpMethod::kGet;
      target.with_body = false;
    }
  }
}

}  // namespace qm::core::net
