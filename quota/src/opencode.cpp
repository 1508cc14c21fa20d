// The OpenCode Go reader.
#include "qm/quota/json_members.h"
#include "qm/quota/provider_hosts.h"
#include "qm/quota/quota_time.h"
#include "qm/quota/reader_rules.h"
#include "qm/quota/readers.h"

namespace qm::quota {
namespace {

using Name = QuotaWindowId::Name;

std::optional<Window> go_window(const Json& container, std::string_view member, Name label) {
  const Json* window = json_member(container, member);
  if (window == nullptr || !window->is_object())
    return std::nullopt;
  const auto percent = json_finite_f64(json_member(*window, "percent"));
  if (!percent)
    return std::nullopt;
  // "resetsAt", when present at all, decides alone.
  const Json* camel = json_member(*window, "resetsAt");
  const auto resets =
      quota_time_from_json(camel != nullptr ? camel : json_member(*window, "resets_at"));
  return quota_percent_window(QuotaWindowId::named(label), percent_bound(*percent), resets);
}

}  // namespace

Result<Usage, QuotaError> opencode_usage_fetch(QuotaHttp& http, const QuotaCredential& credential) {
  QM_TRY_ASSIGN(const std::string_view key, quota_api_key_of(credential, "OpenCode Go"));
  const std::string url = "https://" + std::string(kOpencodeHost) + "/zen/go/v1/usage";
  const HttpHeader headers[] = {bearer_header(key)};
  QM_TRY_ASSIGN(QuotaAnswer reply, http.get(url, headers));
  QM_TRY_ASSIGN(const Json answer,
                quota_response_check(std::move(reply), "OpenCode 的 Key 无效或已失效"));
  const Json* usage_member = json_member(answer, "usage");
  const Json& container =
      usage_member != nullptr && usage_member->is_object() ? *usage_member : answer;
  Usage usage;
  for (const auto& [member, label] :
       {std::pair{"rolling", Name::kFiveHour}, std::pair{"weekly", Name::kWeekly},
        std::pair{"monthly", Name::kMonthly}}) {
    if (auto window = go_window(container, member, label))
      usage.windows.push_back(*window);
  }
  if (usage.windows.empty())
    return no_window_error(answer);
  usage.plan = "Go";
  return usage;
}

}  // namespace qm::quota
