// quota/curl_transport.h — the libcurl transport: https only, no redirects followed, answers
// capped in size, copies of header values zeroed after each request.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qm/quota/http_transport.h"

namespace qm::quota {

// The largest answer body read; a longer one aborts the request.
inline constexpr std::size_t kMaxAnswerBytes = 8 * 1024 * 1024;

struct CurlOptions {
  // A CA bundle to trust instead of the system's; empty for the system's trust.
  std::string ca_file;
  // libcurl connect-to rules ("HOST:PORT:CONNECT-HOST:CONNECT-PORT"), so that the fixed provider
  // hosts can be served by a local test server; empty in the program.
  std::vector<std::string> connect_to;
  std::size_t max_answer_bytes = kMaxAnswerBytes;
};

class CurlTransportFactory final : public HttpTransportFactory {
 public:
  // Each transport it makes holds one client of the program's HTTPS client.
  explicit CurlTransportFactory(CurlOptions options = {});
  Result<std::unique_ptr<HttpTransport>, std::string> create() override;

 private:
  CurlOptions options_;
};

}  // namespace qm::quota
