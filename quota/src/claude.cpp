// The Claude Code reader.
#include "qm/quota/json_members.h"
#include "qm/quota/provider_hosts.h"
#include "qm/quota/quota_time.h"
#include "qm/quota/reader_rules.h"
#include "qm/quota/readers.h"

namespace qm::quota {
namespace {

using Name = QuotaWindowId::Name;

// A member that is absent, null or no object, or whose utilization is missing or non-finite, gives
// nullopt, so the caller leaves out that window and keeps the others.
std::optional<Window> utilization_window(const Json& answer, std::string_view member, Name label) {
  const Json* window = json_member(answer, member);
  if (window == nullptr || !window->is_object())
    return std::nullopt;
  const auto utilization = json_finite_f64(json_member(*window, "utilization"));
  if (!utilization)
    return std::nullopt;
  // The utilization is already a percentage, not a fraction: 42.5 stays 42.5 and 130 becomes 100.
  // An unreadable resets_at only leaves the reset time empty.
  return quota_percent_window(QuotaWindowId::named(label), percent_bound(*utilization),
                              quota_time_from_json(json_member(*window, "resets_at")));
}

std::optional<Window> extra_usage_window(const Json& answer) {
  const Json* extra = json_member(answer, "extra_usage");
  if (extra == nullptr || !extra->is_object())
    return std::nullopt;
  const auto used = json_finite_f64(json_member(*extra, "used_cents"));
  if (!used || *used <= 0)
    return std::nullopt;
  Window window = quota_money_window(QuotaWindowId::named(Name::kExtra), *used / 100.0, "USD");
  // Both values are in cents, so 1250 used of 5000 gives 12.5 USD and 25 percent. Without a
  // positive limit the window keeps its amount but has no percentage.
  if (const auto limit = json_finite_f64(json_member(*extra, "limit_cents")); limit && *limit > 0) {
    window.used_percent = ratio_percent(*used, *limit);
  }
  return window;
}

}  // namespace

Result<Usage, QuotaError> claude_usage_fetch(QuotaHttp& http, const QuotaContext& context) {
  constexpr auto source = LocalSource::kClaudeCode;
  const std::string url = "https://" + std::string(kAnthropicApiHost) + "/api/oauth/usage";
  // The request can run twice, the second time with a reloaded login after a 401, so the bearer
  // header is built inside it from the login it is handed.
  QM_TRY_ASSIGN(
      LoginAnswer got,
      usage_request_with_login(source, http, context, [&](QuotaHttp& h, const LocalLogin& login) {
        const HttpHeader headers[] = {bearer_header(login.access_token.view()),
                                      http_header("anthropic-beta", "oauth-2025-04-20")};
        return h.get(url, headers);
      }));
  // Only the answer is moved out of got; its login is still needed for the plan below.
  QM_TRY_ASSIGN(const Json answer,
                quota_response_check(std::move(got.answer), login_rejected_message(source)));
  Usage usage;
  for (const auto& [member, label] :
       {std::pair{"five_hour", Name::kFiveHour}, std::pair{"seven_day", Name::kWeekly},
        std::pair{"seven_day_opus", Name::kOpus}}) {
    if (auto window = utilization_window(answer, member, label))
      usage.windows.push_back(*window);
  }
  if (auto extra = extra_usage_window(answer))
    usage.windows.push_back(std::move(*extra));
  // A window at 0 percent counts as a reading, whereas extra usage of 0 cents adds none and cannot
  // prevent this error.
  if (usage.windows.empty())
    return no_window_error(answer);
  usage.plan = got.login.plan;
  return usage;
}

}  // namespace qm::quota
