// The GLM Coding Plan reader.
#include <cmath>
#include <limits>

#include "qm/quota/json_members.h"
#include "qm/quota/plan_name.h"
#include "qm/quota/provider_hosts.h"
#include "qm/quota/quota_time.h"
#include "qm/quota/reader_rules.h"
#include "qm/quota/readers.h"
#include "qm/quota/redact.h"

namespace qm::quota {
namespace {

using Name = QuotaWindowId::Name;

constexpr std::string_view kKeyRejected = "智谱的 API Key 无效或已失效";

// The base URL outranks the variant: an international base decides at once, and a mainland base
// cancels an "intl" variant. Only one of two fixed hosts is returned, so the key is not sent to
// whatever else a base URL names.
std::string_view choose_host(const ApiKeyCredential& key) {
  const std::string_view base = key.base_url ? std::string_view(*key.base_url) : "";
  if (base.find(kGlmDomainIntl) != std::string_view::npos)
    return kGlmHostIntl;
  const std::string_view variant = key.variant ? std::string_view(*key.variant) : "";
  if (variant.size() >= 4 && variant.substr(0, 4) == "intl" &&
      base.find(kGlmDomainCn) == std::string_view::npos) {
    return kGlmHostIntl;
  }
  return kGlmHostCn;
}

// The error that an answer with "success" not true stands for.
QuotaError envelope_error(const Json& answer) {
  const auto code_number = json_finite_f64(json_member(answer, "code"));
  // Fractions are dropped, so 1004.9 counts as 1004. A missing or unusable code becomes -1, which
  // falls outside both ranges below.
  const std::int64_t code = code_number ? saturate_i64(*code_number) : -1;
  const Json* text_member = json_member(answer, "msg");
  // "message" is consulted only when "msg" is absent. A "msg" that is empty or not a string leads
  // to the fallback text instead.
  if (text_member == nullptr)
    text_member = json_member(answer, "message");
  // The provider's own words are shown, so they are redacted like every upstream text.
  const auto given = json_nonempty_str(text_member);
  const std::string text = given ? quota_body_excerpt(*given) : std::string("未知错误");
  // This range is reported as a rejected key, with the provider's text in brackets; other codes
  // become upstream errors.
  if (code >= 1000 && code <= 1004) {
    return QuotaError::rejected(std::string(kKeyRejected) + "（" + text + "）");
  }
  // A code that doesn't fit 16 bits is reported as 0 instead of being truncated: 70000 would
  // otherwise show up as 4464.
  const auto status = code >= 0 && code <= 65535 ? static_cast<std::uint16_t>(code) : 0;
  return QuotaError::upstream(static_cast<std::uint16_t>(status), text);
}

// Minutes per unit code; nullopt for codes without a unit.
std::optional<std::uint64_t> unit_minutes(const Json& element) {
  const auto unit = json_finite_f64(json_member(element, "unit"));
  if (!unit)
    return std::nullopt;
  // The results are the minutes in a day, an hour, a minute and a week.
  switch (saturate_i64(*unit)) {
    case 1:
      return 1440;
    case 3:
      return 60;
    case 5:
      return 1;
    case 6:
      return 10080;
    default:
      return std::nullopt;
  }
}

// Without a known unit and a positive count there is no length to name, so the window falls back
// to the plan label.
QuotaWindowId label_of(const Json& element) {
  const auto per_unit = unit_minutes(element);
  const auto number = json_finite_f64(json_member(element, "number"));
  if (!per_unit || !number || *number <= 0)
    return QuotaWindowId::named(Name::kPlan);
  // In 64 bits: a count of weeks near the 32-bit limit must not wrap into another label.
  const std::uint64_t minutes = static_cast<std::uint64_t>(saturate_u32(*number)) * *per_unit;
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  // Unit 3 with number 5 gives 60 × 5 = 300, the five-hour window. 426089 weeks give 4,294,977,120
  // minutes, above the 32-bit maximum, and are capped; wrapped, they would read as 9824 minutes.
  return quota_window_from_minutes(static_cast<std::uint32_t>(minutes > kMax ? kMax : minutes));
}

// Despite its name, "usage" is read as the total; the used amount is "currentValue". Returns
// nullopt when the element has no figure to show.
std::optional<Window> limit_window(const Json& element) {
  const auto reset = quota_time_from_json(json_member(element, "nextResetTime"));
  const auto total = json_finite_f64(json_member(element, "usage"));
  const bool total_usable = total && *total > 0;
  std::optional<double> used = json_finite_f64(json_member(element, "currentValue"));
  if (!used && total_usable) {
    if (const auto remaining = json_finite_f64(json_member(element, "remaining"))) {
      // With a total of 1000 and 400 remaining, 600 were used.
      used = *total - *remaining;
    }
  }
  const bool complete = used && total_usable;
  const Json* type = json_member(element, "type");
  // This type is shown as a count, so it needs both numbers; a percentage alone is not enough.
  if (type != nullptr && *type == "TIME_LIMIT") {
    if (!complete)
      return std::nullopt;
    return Window{QuotaWindowId::named(Name::kMcp), CountKind{*used, *total},
                  ratio_percent(*used, *total), reset};
  }
  double percent = 0;
  // Counts outrank the given percentage: 50 of 200 shows as 25 even if the element says 90.
  if (complete) {
    percent = ratio_percent(*used, *total);
  } else {
    const auto given = json_finite_f64(json_member(element, "percentage"));
    if (!given)
      return std::nullopt;
    percent = percent_bound(*given);
  }
  return quota_percent_window(label_of(element), percent, reset);
}

}  // namespace

Result<Usage, QuotaError> glm_usage_fetch(QuotaHttp& http, const QuotaCredential& credential) {
  QM_TRY_ASSIGN(const std::string_view key, quota_api_key_of(credential, "GLM Coding Plan"));
  // std::get can't throw here, because quota_api_key_of has already returned an error for the
  // other credential types.
  const auto& api_key = std::get<ApiKeyCredential>(credential);
  const std::string url =
      "https://" + std::string(choose_host(api_key)) + "/api/monitor/usage/quota/limit";
  // This service takes the bare key, without "Bearer ".
  const HttpHeader headers[] = {http_header("Authorization", key)};
  QM_TRY_ASSIGN(QuotaAnswer reply, http.get(url, headers));
  QM_TRY_ASSIGN(const Json answer, quota_response_check(std::move(reply), kKeyRejected));
  const Json* success = json_member(answer, "success");
  // Only the JSON value true passes; the string "true" is handled as a failure.
  if (success == nullptr || *success != true)
    return envelope_error(answer);
  const Json* limits = json_path(answer, {"data", "limits"});
  if (limits == nullptr || !limits->is_array())
    return quota_decoding_error("没有 data.limits", answer);
  Usage usage;
  for (const Json& element : *limits) {
    // An element without usable figures is skipped, and the answer fails only if no window is left
    // at all.
    if (auto window = limit_window(element))
      usage.windows.push_back(std::move(*window));
  }
  if (usage.windows.empty())
    return no_window_error(answer);
  // The plan name is optional: without a level the windows are still returned.
  if (const auto level = json_nonempty_str(json_path(answer, {"data", "level"}))) {
    usage.plan = plan_display_name(*level);
  }
  return usage;
}

}  // namespace qm::quota
