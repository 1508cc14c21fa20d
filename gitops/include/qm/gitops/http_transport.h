// gitops/http_transport.h — the small blocking HTTPS client the remote listing needs, with an
// implementation over the program's HTTPS client (system certificate store, no redirects, capped
// bodies).
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/program_version.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::gitops {

// One GET request. The address and header values may carry a token, so they are secrets.
struct HttpRequest {
  SecretString url;                   // complete address, query included
  std::vector<SecretString> headers;  // "Name: value"
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

struct HttpFailure {
  enum class Kind { kNetwork, kTooLarge };
  Kind kind;
  std::string message;  // the client's description; never the request address
};

class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends the request and returns status and body; fails on connection, TLS and time-out errors
  // and when the body exceeds the transport's cap.
  virtual Result<HttpResponse, HttpFailure> get(const HttpRequest& request) = 0;
};

struct HttpsOptions {
  std::string user_agent = std::string(program_user_agent());
  std::chrono::seconds connect_timeout{10};
  std::chrono::seconds request_timeout{30};
  std::size_t max_body = 16u << 20;
  // Test seams, empty in the program: a CA file instead of the system store, and
  // "host:port:address:port" entries that point fixed host names at a local server.
  std::optional<std::string> ca_file;
  std::vector<std::string> connect_to;
};

// A transport over the program's HTTPS client, for https only, that never follows redirects (a
// 3xx is returned as such). Fails with kNetwork when the client cannot be set up.
Result<std::unique_ptr<HttpTransport>, HttpFailure> make_https_transport(
    const HttpsOptions& options);

}  // namespace qm::gitops
