// core/net/http_client.h — the program's one HTTPS client (libcurl behind it): system
// certificates, per-phase time-outs, a capped answer body, redirects only where the caller
// allows same-origin ones, header values without control characters, and error texts that never
// carry a token. Every subsystem that speaks HTTP sends through it; paging, retries and the
// meaning of statuses stay with the callers.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/net/net_error.h"
#include "qm/core/result.h"

namespace qm::core::net {

enum class HttpMethod : std::uint8_t { kGet, kPost, kPut, kPatch, kDelete };

// A request header. Both views must outlive the call; values may hold tokens, and the client's
// own copies of them are wiped after the call.
struct HttpHeader {
  std::string_view name;
  std::string_view value;
};

struct HttpTimeouts {
  std::chrono::milliseconds connect{10'000};
  // From the start of a request until its final answer head has arrived.
  std::chrono::milliseconds head{60'000};
  // From the answer head until the last byte of the body; zero puts no bound on the body as a
  // whole (a download that may take as long as its bytes keep coming).
  std::chrono::milliseconds body{60'000};
  // The longest the body may wait for its next bytes; zero sets no such bound.
  std::chrono::milliseconds idle{0};
  // The whole exchange, redirects included; zero leaves it to the phases.
  std::chrono::milliseconds total{0};

  // A connect time-out and one bound for everything else, for callers that have no use for
  // separate phases.
  static HttpTimeouts whole(std::chrono::milliseconds connect, std::chrono::milliseconds all) {
    return {connect, all, all, all};
  }
};

enum class Redirects : std::uint8_t {
  kNone,        // a 3xx answer is returned as it is, with its Location
  kSameOrigin,  // followed while scheme, host and port stay the same; another origin fails
  kAnyHttps,    // followed to any https address (for requests that carry no secret)
};

struct HttpRequest {
  HttpMethod method = HttpMethod::kGet;
  // The complete address; it may hold a token in its query. Must outlive the call.
  std::string_view url;
  // Sent in this order after the User-Agent; the client adds no Accept and no Expect.
  std::span<const HttpHeader> headers;
  // Sent when set, not copied: the caller's buffer, which may hold a key, stays the only copy.
  std::optional<std::span<const std::uint8_t>> body;
  HttpTimeouts timeouts;
  // Answers with a longer body fail with kTooLarge.
  std::size_t max_body = std::size_t{16} << 20;
  Redirects redirects = Redirects::kNone;
  int max_redirects = 10;
};

// The status and Location of the final answer.
struct HttpHead {
  std::uint16_t status = 0;
  // The absolute address a 3xx answer names; empty otherwise.
  std::string location;
};

struct HttpResponse {
  HttpHead head;
  std::string body;
};

// Receives a streamed answer body, for downloads that go to a file or grow a progress bar.
class BodySink {
 public:
  virtual ~BodySink() = default;
  // Called once per answer whose body the sink gets, before its first bytes: the status and
  // the length the server announced, when it did. A redirect that is followed gives no call.
  virtual void begin(std::uint16_t status, std::optional<std::uint64_t> length) = 0;
  // Takes the next bytes; false stops the transfer with kSinkRefused.
  virtual bool write(std::span<const std::uint8_t> bytes) = 0;
};

struct HttpClientOptions {
  std::string user_agent;
  // Plain http is refused unless allowed (the account server may be addressed over http).
  bool allow_plain_http = false;
  // Test seams, empty in the program: a CA file to trust instead of the system store (which
  // SSL_CERT_FILE and SSL_CERT_DIR may name, as for any OpenSSL program), and libcurl
  // connect-to rules ("HOST:PORT:CONNECT-HOST:CONNECT-PORT") that point fixed host names at a
  // local server.
  std::string ca_file;
  std::vector<std::string> connect_to;
};

// True when the text may be sent as a header name or value: no byte below 0x20 except tab,
// and no 0x7F.
bool is_header_value(std::string_view value);

// The length a Content-Length value announces: an unsigned decimal number with an optional
// leading "+"; nullopt for anything else or a number past 64 bits.
std::optional<std::uint64_t> content_length_value(std::string_view value);

// The standard reason phrase of a status ("Not Found" for 404); empty for a code without one.
std::string_view http_reason_phrase(std::uint16_t status);

// A client: its options and one pool of connections, TLS sessions and name lookups shared by
// all copies. Thread-safe; copies are cheap.
class HttpClient {
 public:
  // Initialises libcurl once per process. Fails with kSetup when the pool cannot be made.
  static Result<HttpClient, NetError> make(HttpClientOptions options);

  // Sends the request and reads the whole answer body. Fails with kBadHeader before sending
  // anything when a header holds a control character.
  Result<HttpResponse, NetError> send(const HttpRequest& request) const;

  // As send, handing the body to the sink as it arrives; the cap counts the bytes handed over.
  // On failure the sink may have received part of a body.
  Result<HttpHead, NetError> stream(const HttpRequest& request, BodySink& sink) const;

 private:
  struct Pool;
  explicit HttpClient(std::shared_ptr<const Pool> pool);
  std::shared_ptr<const Pool> pool_;
};

}  // namespace qm::core::net
