// The Kimi Code reader.
#include <cmath>

#include "qm/quota/json_members.h"
#include "qm/quota/kimi_base.h"
#include "qm/quota/plan_name.h"
#include "qm/quota/provider_hosts.h"
#include "qm/quota/quota_time.h"
#include "qm/quota/reader_rules.h"
#include "qm/quota/readers.h"

namespace qm::quota {
namespace {

using Name = QuotaWindowId::Name;

constexpr std::string_view kMemberKeyRejected = "Kimi Code 的会员 Key 无效或已失效";
constexpr std::string_view kPayAsYouGoKey =
    "这是 Kimi 开放平台的按量付费 Key，读取 Kimi Code 会员额度需要会员 Key（以 sk-kimi- 开头）";
constexpr std::string_view kNoMembership = "账号没有开通 Kimi Code 会员";
constexpr std::string_view kOtherToolLogin = "Kimi Code 只能借用本机 Kimi Code CLI 的登录";

bool ends_with(std::string_view text, std::string_view suffix) {
  // The length test comes first because the subtraction would wrap around for a text shorter than
  // the suffix.
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// What the usage request answered, and the token the level request is sent with.
struct KimiAnswer {
  QuotaAnswer answer;
  SecretString token;
  // Kept so that the level request goes to the same base as the usage request.
  std::string base;
  // The message for a refused credential, which differs between a borrowed login and a member key.
  std::string rejection;
};

// Sends the usage request with either kind of credential and returns everything the later steps
// need, so that they no longer care which kind it was.
Result<KimiAnswer, QuotaError> request_usages(QuotaHttp& http, const QuotaContext& context,
                                              const QuotaCredential& credential) {
  if (const auto* source = std::get_if<LocalSource>(&credential)) {
    if (*source != LocalSource::kKimiCode)
      return QuotaError::missing(std::string(kOtherToolLogin));
    // Filled in by the callback, because the base depends on the login that is actually used. It
    // is read again after the request to build the result.
    std::string base;
    QM_TRY_ASSIGN(LoginAnswer got,
                  usage_request_with_login(
                      *source, http, context, [&](QuotaHttp& h, const LocalLogin& login) {
                        base = kimi_base_url(login.base_url, std::nullopt);
                        const HttpHeader headers[] = {bearer_header(login.access_token.view())};
                        return h.get(base + "/usages", headers);
                      }));
    return KimiAnswer{std::move(got.answer), std::move(got.login.access_token), std::move(base),
                      login_rejected_message(*source)};
  }
  // Any credential that is not a local login must be an API key here; std::get throws otherwise.
  const auto& key = std::get<ApiKeyCredential>(credential);
  // Pay-as-you-go keys are refused before any request is sent, so the user gets the specific
  // explanation.
  if (key.variant == kKimiVariantPayCn || key.variant == kKimiVariantPayIntl) {
    return QuotaError::missing(std::string(kPayAsYouGoKey));
  }
  std::string base = kimi_base_url(key.base_url, key.variant);
  const HttpHeader headers[] = {bearer_header(key.key.view())};
  QM_TRY_ASSIGN(QuotaAnswer answer, http.get(base + "/usages", headers));
  // The credential is const and stays with the caller, so the result gets its own clone of the
  // key.
  return KimiAnswer{std::move(answer), key.key.clone(), std::move(base),
                    std::string(kMemberKeyRejected)};
}

// Reads the current answer layout. An empty result is no error here; it tells the caller to try
// the older layout.
std::vector<Window> windows_current(const Json& answer) {
  std::vector<Window> windows;
  if (const Json* usages = json_member(answer, "usages"); usages && usages->is_object()) {
    for (const auto& [member, label] :
         {std::pair{"limit_5h", Name::kFiveHour}, std::pair{"limit_7d", Name::kWeekly},
          std::pair{"limit_month_total", Name::kMonthly}}) {
      const Json* window = json_member(*usages, member);
      if (window == nullptr || !window->is_object())
        continue;
      const auto ratio = json_finite_f64(json_member(*window, "used_ratio"));
      // One unusable window is skipped and the others are kept.
      if (!ratio)
        continue;
      // A ratio of 0.42 becomes 42 percent. The product can overflow even for a finite ratio, such
      // as 1e307, and such a value is shown as 0, not 100.
      const double percent = *ratio * 100.0;
      windows.push_back(quota_percent_window(
          QuotaWindowId::named(label), std::isfinite(percent) ? percent_bound(percent) : 0,
          quota_time_from_json(json_member(*window, "reset_time"))));
    }
  }
  const Json* balance = json_path(answer, {"boosterWallet", "balance"});
  if (balance == nullptr)
    return windows;
  const Json* type = json_member(*balance, "type");
  if (type == nullptr || *type != "BOOSTER")
    return windows;
  const auto amount = json_finite_f64(json_member(*balance, "amount"));
  // The amount is the divisor for the percentage below, so an empty wallet gives no booster
  // window.
  if (!amount || *amount <= 0)
    return windows;
  // A missing "amountLeft" counts as nothing left, which shows the wallet as fully used.
  const double left = json_finite_f64(json_member(*balance, "amountLeft")).value_or(0);
  auto currency =
      json_nonempty_str(json_path(answer, {"boosterWallet", "monthlyChargeLimit", "currency"}));
  // The currency comes from the charge limit first, then from the monthly use, and is USD if
  // neither names one.
  if (!currency)
    currency = json_nonempty_str(json_path(answer, {"boosterWallet", "monthlyUsed", "currency"}));
  // The wallet counts in hundred-millionths of the currency; shown in whole cents.
  Window booster =
      quota_money_window(QuotaWindowId::named(Name::kBooster), std::round(left / 1000000.0) / 100.0,
                         currency.value_or("USD"));
  booster.used_percent = ratio_percent(*amount - left, *amount);
  windows.push_back(std::move(booster));
  return windows;
}

// Converts the window length to minutes: 7 days become 10080, 5 hours 300, and 90 seconds 1.5,
// which rounds to 2. An absent or unfamiliar unit is taken as minutes.
QuotaWindowId legacy_label(const Json& element) {
  const Json* window = json_member(element, "window");
  if (window == nullptr)
    return QuotaWindowId::named(Name::kPlan);
  const auto duration = json_finite_f64(json_member(*window, "duration"));
  if (!duration || *duration <= 0)
    return QuotaWindowId::named(Name::kPlan);
  const std::string unit =
      json_nonempty_str(json_member(*window, "timeUnit")).value_or("TIME_UNIT_MINUTE");
  double minutes = *duration;
  if (unit == "TIME_UNIT_DAY") {
    minutes *= 1440;
  } else if (unit == "TIME_UNIT_HOUR") {
    minutes *= 60;
  } else if (unit == "TIME_UNIT_SECOND") {
    minutes /= 60;
  }
  // Anything shorter than a minute, such as 30 seconds, gets the plan label instead of a length of
  // 0.
  if (!(minutes >= 1))
    return QuotaWindowId::named(Name::kPlan);
  return quota_window_from_minutes(round_u32(minutes));
}

std::optional<Window> legacy_window(const Json& detail, QuotaWindowId label) {
  const auto limit = json_finite_f64(json_member(detail, "limit"));
  // A limit of 0 or less can't give a meaningful share, so the window is dropped.
  if (!limit || *limit <= 0)
    return std::nullopt;
  auto used = json_finite_f64(json_member(detail, "used"));
  if (!used) {
    const auto remaining = json_finite_f64(json_member(detail, "remaining"));
    if (!remaining)
      return std::nullopt;
    // A limit of 100 with 30 remaining gives 70 used. This applies only when "used" itself is
    // unusable.
    used = *limit - *remaining;
  }
  // The count keeps the raw figures, even beyond the limit; only the percentage is held between 0
  // and 100.
  return Window{label, CountKind{*used, *limit}, ratio_percent(*used, *limit),
                quota_time_from_json(json_member(detail, "resetTime"))};
}

// Reads the older layout: the individual limits first, then the overall usage under the plan
// label. Unlike the current layout, this one may also carry the membership level.
Usage windows_legacy(const Json& answer) {
  Usage usage;
  if (const Json* limits = json_member(answer, "limits"); limits && limits->is_array()) {
    for (const Json& element : *limits) {
      const Json* detail = json_member(element, "detail");
      if (detail == nullptr)
        continue;
      if (auto window = legacy_window(*detail, legacy_label(element))) {
        usage.windows.push_back(std::move(*window));
      }
    }
  }
  if (const Json* total = json_member(answer, "usage")) {
    if (auto window = legacy_window(*total, QuotaWindowId::named(Name::kPlan))) {
      usage.windows.push_back(std::move(*window));
    }
  }
  if (const auto level = json_nonempty_str(json_path(answer, {"user", "membership", "level"}))) {
    usage.plan = plan_display_name(*level);
  }
  return usage;
}

// The membership level from "/me"; any failure leaves the plan unknown and is no error.
std::optional<std::string> member_plan(QuotaHttp& http, const KimiAnswer& usage) {
  const HttpHeader headers[] = {bearer_header(usage.token.view())};
  auto reply = http.get(usage.base + "/me", headers);
  if (!reply.ok() || reply->status < 200 || reply->status > 299)
    return std::nullopt;
  // With exceptions turned off, a malformed body gives a discarded value instead of a throw, which
  // keeps this optional request from failing the whole reading.
  const auto me = nlohmann::json::parse(reply->body, nullptr, /*allow_exceptions=*/false);
  if (me.is_discarded())
    return std::nullopt;
  const auto level = json_nonempty_str(json_member(me, "user_level_name"));
  if (!level)
    return std::nullopt;
  return plan_display_name(*level);
}

}  // namespace

std::string kimi_base_url(std::optional<std::string_view> configured,
                          std::optional<std::string_view> variant) {
  if (configured) {
    std::string_view base = *configured;
    // Trailing slashes are removed so that the suffix test and the joins below work on one form.
    while (!base.empty() && base.back() == '/')
      base.remove_suffix(1);
    // A configured base that isn't an https URL is ignored, and the built-in host is used instead.
    if (is_https_url(base)) {
      // A base ending in "/coding" gets "/v1" added. One with "/coding" further inside, such as
      // "/coding/v1", is taken as complete, and any other gets the standard path.
      if (ends_with(base, "/coding"))
        return std::string(base) + "/v1";
      if (base.find("/coding") != std::string_view::npos)
        return std::string(base);
      return std::string(base) + std::string(kKimiCodingPath);
    }
  }
  const std::string_view host =
      variant == kKimiVariantCodeIntl ? kKimiCodeHostIntl : kKimiCodeHostCn;
  return "https://" + std::string(host) + std::string(kKimiCodingPath);
}

Result<Usage, QuotaError> kimi_usage_fetch(QuotaHttp& http, const QuotaContext& context,
                                           const QuotaCredential& credential) {
  QM_TRY_ASSIGN(KimiAnswer got, request_usages(http, context, credential));
  // Has to come before the general response check, so that a 404 is reported as a missing
  // membership.
  if (got.answer.status == 404)
    return QuotaError::upstream(404, std::string(kNoMembership));
  // Only the answer is moved out; the token and the base in got are still needed for the level
  // request at the end.
  QuotaAnswer reply = std::move(got.answer);
  QM_TRY_ASSIGN(const Json answer, quota_response_check(std::move(reply), got.rejection));
  Usage usage;
  usage.windows = windows_current(answer);
  // The older layout is tried only if the current one gave no windows at all. If both give none,
  // the answer can't be decoded.
  if (usage.windows.empty()) {
    usage = windows_legacy(answer);
    if (usage.windows.empty())
      return quota_decoding_error("新旧两套结构都对不上", answer);
    // The level was already in the older answer, so the second request is saved.
    if (usage.plan)
      return usage;
  }
  // Runs only once the windows are known, and a failure here leaves the plan empty while the
  // reading still succeeds.
  usage.plan = member_plan(http, got);
  return usage;
}

}  // namespace qm::quota
