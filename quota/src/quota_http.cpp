#include "qm/quota/quota_http.h"

#include <algorithm>
#include <array>
#include <vector>

#include "qm/core/net/http_client.h"
#include "qm/core/program_version.h"
#include "qm/core/util/utf8.h"
#include "qm/quota/json_members.h"
#include "qm/quota/redact.h"

namespace qm::quota {
namespace {

constexpr std::string_view kControlInHeader = "请求头里有控制字符，没有发出请求";

std::string upstream_message(std::string_view body) {
  const auto parsed = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_discarded()) {
    if (const auto* message = json_path(parsed, {"error", "message"});
        message != nullptr && message->is_string()) {
      return quota_body_excerpt(message->get_ref<const std::string&>());
    }
    if (parsed.is_object()) {
      for (const char* name : {"message", "msg", "error", "detail", "error_description"}) {
        const auto it = parsed.find(name);
        if (it != parsed.end() && it->is_string()) {
          return quota_body_excerpt(it->get_ref<const std::string&>());
        }
      }
    }
  }
  return quota_body_excerpt(body);
}

}  // namespace

QuotaHttp::QuotaHttp(std::unique_ptr<HttpTransport> transport, const Clock& clock,
                     QuotaTimeouts timeouts)
    : transport_(std::move(transport)),
      clock_(clock),
      timeouts_(timeouts),
      deadline_(clock.monotonic() + timeouts.budget) {}

Result<QuotaAnswer, QuotaError> QuotaHttp::get(std::string_view url,
                                               std::span<const HttpHeader> headers) {
  const auto now = clock_.monotonic();
  if (now >= deadline_)
    return QuotaError::network(std::string(kTimedOut));
  const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now);
  if (remaining.count() <= 0)
    return QuotaError::network(std::string(kTimedOut));

  std::vector<HttpHeader> all;
  all.reserve(headers.size() + 1);
  all.push_back(http_header("Accept", "application/json"));
  for (const auto& header : headers) {
    // A line break in a key or a login file would split the request: refused before anything
    // is sent, with this reader's own text.
    if (!core::net::is_header_value(header.value.view()) ||
        !core::net::is_header_value(header.name)) {
      return QuotaError::network(std::string(kControlInHeader));
    }
    all.push_back({header.name, header.value.clone()});
  }
  const HttpGet request{url, all, program_user_agent(), timeouts_.connect,
                        std::min(remaining, timeouts_.request_cap)};
  auto reply = transport_->get(request);
  if (!reply.ok()) {
    const auto& failure = reply.error();
    return QuotaError::network(failure.timed_out ? std::string(kTimedOut) : failure.description);
  }
  return QuotaAnswer{reply->status, lossy_utf8(reply->body)};
}

Result<QuotaHttp, QuotaError> quota_http_new(HttpTransportFactory& transports, const Clock& clock,
                                             QuotaTimeouts timeouts) {
  auto transport = transports.create();
  if (!transport.ok())
    return QuotaError::network(transport.error().description);
  return QuotaHttp(std::move(transport).value(), clock, timeouts);
}

Result<nlohmann::json, QuotaError> quota_response_check(QuotaAnswer answer,
                                                        std::string_view rejection) {
  if (answer.status >= 200 && answer.status <= 299) {
    auto parsed = nlohmann::json::parse(answer.body, nullptr, /*allow_exceptions=*/false);
    if (parsed.is_discarded()) {
      return QuotaError::decoding("不是 JSON：" + quota_body_excerpt(answer.body));
    }
    return parsed;
  }
  if (answer.status == 401 || answer.status == 403) {
    return QuotaError::rejected(std::string(rejection));
  }
  return QuotaError::upstream(answer.status, upstream_message(answer.body));
}

QuotaError quota_decoding_error(std::string_view message, const nlohmann::json& answer) {
  return QuotaError::decoding(std::string(message) + "：" +
                              quota_body_excerpt(json_dump_lossy(answer)));
}

HttpHeader http_header(std::string_view name, std::string_view value) {
  return {std::string(name), SecretString(value)};
}

}  // namespace qm::quota
