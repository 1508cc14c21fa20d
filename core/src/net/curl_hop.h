// core/src/net/curl_hop.h — one request and its answer over libcurl, without following any
// redirect: the phase deadlines, the body cap and the failure codes live here.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "qm/core/net/http_client.h"

namespace qm::core::net {

struct HopTarget {
  HttpMethod method;
  std::string_view url;
  bool with_body;
  // Bytes of a 3xx answer's body are dropped instead of reaching the sink: the redirect is
  // going to be followed.
  bool drop_redirect_body;
  // The end of the whole exchange; time_point::max() when unbounded.
  std::chrono::steady_clock::time_point total_deadline;
};

struct HopSettings {
  const HttpClientOptions& options;
  void* share;  // the client's CURLSH pool
};

// Sends one request of the exchange and hands the answer body to the sink. A failure's cause is
// not yet scrubbed of the request's secrets.
Result<HttpHead, NetError> curl_hop(const HopSettings& settings, const HttpRequest& request,
                                    const HopTarget& target, BodySink& sink);

}  // namespace qm::core::net
