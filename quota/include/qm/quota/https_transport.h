// quota/https_transport.h — the transport over the program's HTTPS client: https only, no redirects
// followed, answers capped in size, copies of header values zeroed after each request.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qm/quota/http_transport.h"

namespace qm::quota {

// The largest answer body read; a longer one aborts the request.
inline constexpr std::size_t kMaxAnswerBytes = 8 * 1024 * 1024;

struct HttpsOptions {
  // A CA bundle to trust instead of the system's; empty for the system's trust.
  std::string ca_file;
  // The client's connect-to rules ("HOST:PORT:CONNECT-HOST:CONNECT-PORT"), so that the fixed
  // provider hosts can be served by a local test server; empty in the program.
  std::vector<std::string> connect_to;
  std::size_t max_answer_bytes = kMaxAnswerBytes;
};

class HttpsTransportFactory final : public HttpTransportFactory {
 public:
  // Each transport it makes holds one client of the program's HTTPS client.
  explicit HttpsTransportFactory(HttpsOptions options = {});
  Result<std::unique_ptr<HttpTransport>, TransportFailure> create() override;

 private:
  HttpsOptions options_;
};

}  // namespace qm::quota
