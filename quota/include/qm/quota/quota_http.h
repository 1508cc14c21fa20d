// quota/quota_http.h — the HTTP context of one usage reading: its time budget, the GET every
// reader sends, the status check that turns an answer into JSON or an error.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/result.h"
#include "qm/core/util/clock.h"
#include "qm/quota/http_transport.h"
#include "qm/quota/quota_error.h"

namespace qm::quota {

inline constexpr std::string_view kTimedOut = "请求超时";

struct QuotaTimeouts {
  // The whole reading, shared by all its requests.
  std::chrono::milliseconds budget{30'000};
  // The most one request may take.
  std::chrono::milliseconds request_cap{20'000};
  std::chrono::milliseconds connect{10'000};
};

// An answer with any status; the body decoded as UTF-8 with ill-formed bytes replaced.
struct QuotaAnswer {
  std::uint16_t status = 0;
  std::string body;
};

class QuotaHttp {
 public:
  // Starts the time budget now.
  QuotaHttp(std::unique_ptr<HttpTransport> transport, const Clock& clock,
            QuotaTimeouts timeouts = {});

  // One GET with "Accept: application/json" first, then the given headers in order. Fails with
  // network "请求超时" without sending when the budget is used up; with network when a header
  // value holds a control character (nothing is sent) or the transport fails. The status is not
  // looked at.
  Result<QuotaAnswer, QuotaError> get(std::string_view url, std::span<const HttpHeader> headers);

 private:
  std::unique_ptr<HttpTransport> transport_;
  const Clock& clock_;
  QuotaTimeouts timeouts_;
  std::chrono::steady_clock::time_point deadline_;
};

// Builds the context of one reading; network with the client's description when the transport
// cannot be built.
Result<QuotaHttp, QuotaError> quota_http_new(HttpTransportFactory& transports, const Clock& clock,
                                             QuotaTimeouts timeouts = {});

// 2xx: the body parsed as JSON (decoding "不是 JSON：" and an excerpt when it is not); 401 and
// 403: rejected with the given message; any other status: upstream with the provider's own
// message (redacted) or an excerpt of the body.
Result<nlohmann::json, QuotaError> quota_response_check(QuotaAnswer answer,
                                                        std::string_view rejection);

// decoding with "{message}：{excerpt of the answer}".
QuotaError quota_decoding_error(std::string_view message, const nlohmann::json& answer);

// The header with a secret value, for "Authorization" and the like.
HttpHeader http_header(std::string_view name, std::string_view value);

}  // namespace qm::quota
