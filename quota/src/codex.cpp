// The Codex reader.
#include <cmath>

#include "qm/quota/json_members.h"
#include "qm/quota/plan_name.h"
#include "qm/quota/provider_hosts.h"
#include "qm/quota/quota_time.h"
#include "qm/quota/reader_rules.h"
#include "qm/quota/readers.h"

namespace qm::quota {
namespace {

using Name = QuotaWindowId::Name;

// Picks the window's name from its length. A length that is absent, not finite or under 60 seconds
// gets the plan label; otherwise it is turned into whole minutes, so 18000 seconds becomes 300.
QuotaWindowId label_of(const Json& window) {
  const auto seconds = json_finite_f64(json_member(window, "limit_window_seconds"));
  if (!seconds || *seconds < 60)
    return QuotaWindowId::named(Name::kPlan);
  return quota_window_from_minutes(round_u32(*seconds / 60.0));
}

// An absolute "reset_at" wins. Otherwise the relative delay is added to now in milliseconds: now
// 1000000 with 90 seconds left gives 1090000. A negative delay counts as unknown, and an unknown
// reset does not drop the window.
std::optional<std::int64_t> reset_of(const Json& window, std::int64_t now) {
  if (const auto at = quota_time_from_json(json_member(window, "reset_at")))
    return at;
  const auto after = json_finite_f64(json_member(window, "reset_after_seconds"));
  if (!after || *after < 0)
    return std::nullopt;
  return saturate_i64(static_cast<double>(now) + *after * 1000.0);
}

std::optional<Window> rate_window(const Json* window, std::int64_t now) {
  if (window == nullptr || !window->is_object())
    return std::nullopt;
  // The percentage is the one member a window can't do without. Label and reset time have
  // fallbacks, but a missing percentage must not show up as 0 used.
  const auto used = json_finite_f64(json_member(*window, "used_percent"));
  if (!used)
    return std::nullopt;
  return quota_percent_window(label_of(*window), percent_bound(*used), reset_of(*window, now));
}

std::optional<Window> credits_window(const Json& answer) {
  const Json* credits = json_member(answer, "credits");
  if (credits == nullptr || !credits->is_object())
    return std::nullopt;
  // Only a JSON true counts here; the string "true" or the number 1 yields no credits window.
  const Json* has = json_member(*credits, "has_credits");
  if (has == nullptr || *has != true)
    return std::nullopt;
  // An unlimited account has no balance worth showing. An absent member counts as limited.
  const Json* unlimited = json_member(*credits, "unlimited");
  if (unlimited != nullptr && *unlimited == true)
    return std::nullopt;
  // The balance may be a number or a numeric string such as "12.5". A balance of 0 still produces
  // a window.
  const auto balance = json_finite_f64(json_member(*credits, "balance"));
  if (!balance)
    return std::nullopt;
  return quota_money_window(QuotaWindowId::named(Name::kCredits), *balance, "USD");
}

}  // namespace

Result<Usage, QuotaError> codex_usage_fetch(QuotaHttp& http, const QuotaContext& context) {
  constexpr auto source = LocalSource::kCodex;
  const std::string url = "https://" + std::string(kChatgptBackendHost) + "/backend-api/wham/usage";
  // The callback builds its headers from the login it is handed, not from one captured earlier, so
  // the token and the account id come from the same login.
  QM_TRY_ASSIGN(
      LoginAnswer got,
      usage_request_with_login(source, http, context, [&](QuotaHttp& h, const LocalLogin& login) {
        std::vector<HttpHeader> headers;
        headers.push_back(bearer_header(login.access_token.view()));
        if (login.account_id) {
          headers.push_back(http_header("ChatGPT-Account-Id", *login.account_id));
        }
        return h.get(url, headers);
      }));
  QM_TRY_ASSIGN(const Json answer,
                quota_response_check(std::move(got.answer), login_rejected_message(source)));
  // Every relative reset time of this answer counts from one moment.
  const std::int64_t now = context.clock.wall_ms();
  Usage usage;
  // A missing "rate_limit" is not an error by itself, since the credits below may still give a
  // window.
  const Json* limits = json_member(answer, "rate_limit");
  if (limits != nullptr && limits->is_object()) {
    for (const char* member : {"primary_window", "secondary_window"}) {
      if (auto window = rate_window(json_member(*limits, member), now)) {
        usage.windows.push_back(*window);
      }
    }
  }
  if (auto credits = credits_window(answer))
    usage.windows.push_back(std::move(*credits));
  // This check has to come after both sources were tried. A plan name without any window is still
  // an error.
  if (usage.windows.empty())
    return no_window_error(answer);
  if (const auto plan = json_nonempty_str(json_member(answer, "plan_type"))) {
    usage.plan = plan_display_name(*plan);
  }
  return usage;
}

}  // namespace qm::quota
