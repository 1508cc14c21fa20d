/*
 * Turns a stored JSON item into a quota entry and works out when that entry renews next. Reading
 * is lenient: a member that is missing, mistyped or out of range falls back or stays empty, and
 * the item as a whole is never rejected. The renewal prefers an explicit date and otherwise
 * derives one from the day of the month. Dates are checked against the real calendar when they are
 * parsed, so they can be compared directly later.
 */
#include "qm/quota/entry.h"

#include <cmath>
#include <cstdio>

#include "qm/core/util/civil_date.h"
#include "qm/core/util/text.h"
#include "qm/quota/json_members.h"

namespace qm::quota {
namespace {

// A trimmed, non-blank string member; nullopt for anything else.
std::optional<std::string> text_member(const nlohmann::json& body, std::string_view name) {
  const auto* value = json_member(body, name);
  if (value == nullptr || !value->is_string())
    return std::nullopt;
  const std::string_view trimmed = trim_white_space(value->get_ref<const std::string&>());
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

// A JSON number of any form, or a string holding a decimal number once trimmed.
std::optional<double> number_member(const nlohmann::json& body, std::string_view name) {
  const auto* value = json_member(body, name);
  if (value == nullptr)
    return std::nullopt;
  if (value->is_number())
    return value->get<double>();
  if (value->is_string()) {
    return parse_decimal(trim_white_space(value->get_ref<const std::string&>()));
  }
  return std::nullopt;
}

// Day 31 becomes 30 in April and 28 in February 2023, so a late billing day still falls within its
// month.
CivilDate billing_date(int year, unsigned month, std::uint32_t day) {
  const unsigned last = days_in_month(year, month);
  return {year, month, day > last ? last : static_cast<unsigned>(day)};
}

}  // namespace

std::optional<CivilDate> civil_date_parse(std::string_view text) {
  // Only the exact ten-character form passes; "2024-2-5" is too short. The size test also protects
  // the two index reads after it.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-')
    return std::nullopt;
  const auto year = fixed_digits(text, 0, 4);
  const auto month = fixed_digits(text, 5, 2);
  const auto day = fixed_digits(text, 8, 2);
  if (!year || !month || !day)
    return std::nullopt;
  const CivilDate date{*year, static_cast<unsigned>(*month), static_cast<unsigned>(*day)};
  // The month is checked first because the day check below looks up the length of that month.
  if (date.month < 1 || date.month > 12)
    return std::nullopt;
  // "2024-02-29" passes, while "2024-02-30" and "2023-02-29" do not.
  if (date.day < 1 || date.day > days_in_month(date.year, date.month))
    return std::nullopt;
  return date;
}

// Zero padding makes the result readable by civil_date_parse for years from 0 to 9999.
std::string civil_date_format(const CivilDate& date) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02u-%02u", date.year, date.month, date.day);
  return out;
}

QuotaEntry quota_entry_from_item(std::string_view id, const nlohmann::json& body) {
  QuotaEntry entry;
  entry.id = std::string(id);
  entry.provider = text_member(body, "provider").value_or("");
  // The kind is derived from the provider text, which is also kept as it was given, so an
  // unfamiliar name isn't lost.
  entry.kind = quota_provider_kind_parse(entry.provider);
  entry.name = text_member(body, "name").value_or(std::string(kUnnamedEntry));
  entry.credential_ref = text_member(body, "credential_ref");
  entry.plan = text_member(body, "plan");
  // Numeric strings may spell infinity or NaN, so the finite test is needed as well as the sign
  // test.
  if (const auto threshold = number_member(body, "alert_threshold");
      threshold && std::isfinite(*threshold) && *threshold >= 0) {
    entry.alert_threshold = *threshold == 0 ? 0.0 : *threshold;  // −0 counts as 0
  }
  if (const auto renew = text_member(body, "renew_at"))
    entry.renew_at = civil_date_parse(*renew);
  if (const auto day = number_member(body, "billing_day")) {
    // The fraction is cut off, so 15.9 means day 15 and 0.5 becomes 0, which is dropped. NaN
    // becomes 0 too, and huge values saturate above 31.
    const std::uint32_t whole = saturate_u32(*day);
    if (whole >= 1 && whole <= 31)
      entry.billing_day = whole;
  }
  entry.monthly_price = text_member(body, "monthly_price");
  return entry;
}

std::optional<CivilDate> quota_entry_next_renewal(const QuotaEntry& entry, const CivilDate& today) {
  // A renewal date of today still counts. One in the past is ignored and the billing day takes
  // over.
  if (entry.renew_at && *entry.renew_at >= today)
    return entry.renew_at;
  if (!entry.billing_day)
    return std::nullopt;
  const CivilDate this_month = billing_date(today.year, today.month, *entry.billing_day);
  if (this_month >= today)
    return this_month;
  const bool december = today.month == 12;
  // With day 5 and today 2024-12-20, this month's date has passed and the result is 2025-01-05.
  // The clamp starts again from the stored day, so a short month does not shift later ones.
  return billing_date(december ? today.year + 1 : today.year, december ? 1 : today.month + 1,
                      *entry.billing_day);
}

}  // namespace qm::quota
