// bench/curl_replay.h — requests a client sent, sent again by bare libcurl over one kept-alive
// connection with no parsing of the answers: what the HTTP exchange alone costs, for setting a
// client's own share beside it.
#pragma once

#include <span>
#include <string>

#include "account_server.h"

namespace qm::bench {

struct CurlReplay {
  double seconds = 0;     // from the first request sent to the last answer read
  bool answered = false;  // every request got a 2xx answer
};

// Sends each logged request (method, target, headers, body) to `origin` ("http://host:port")
// in order. Host and Content-Length are libcurl's own; it adds no other header.
CurlReplay replay_with_curl(const std::string& origin,
                            std::span<const test::LoggedRequest> requests);

}  // namespace qm::bench
