// quota/entry.h — a quota entry as the monitor reads it from an ai_subscription item body, and
// the entry's next renewal date.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/quota/records.h"

namespace qm::quota {

// A calendar date of the proleptic Gregorian calendar.
struct CivilDate {
  int year = 1970;
  unsigned month = 1;
  unsigned day = 1;

  friend constexpr auto operator<=>(const CivilDate&, const CivilDate&) = default;
};

// Parses exactly "YYYY-MM-DD" (four, two and two digits) naming a day that exists.
std::optional<CivilDate> civil_date_parse(std::string_view text);
// The date as "YYYY-MM-DD".
std::string civil_date_format(const CivilDate& date);

inline constexpr double kDefaultAlertThreshold = 20;
inline constexpr std::string_view kUnnamedEntry = "未命名订阅";

struct QuotaEntry {
  std::string id;
  std::string name;
  // Trimmed provider text, possibly empty.
  std::string provider;
  std::optional<QuotaProviderKind> kind;
  std::optional<std::string> credential_ref;
  std::optional<std::string> plan;
  double alert_threshold = kDefaultAlertThreshold;
  std::optional<CivilDate> renew_at;
  // 1 to 31 when present.
  std::optional<std::uint32_t> billing_day;
  std::optional<std::string> monthly_price;
};

// Reads an entry leniently from the item id and body: texts are trimmed and blank ones count as
// absent, unusable members fall back to their defaults; never fails (a body that is no object
// gives every default).
QuotaEntry quota_entry_from_item(std::string_view id, const nlohmann::json& body);

// The next renewal on or after today: renew_at when not before today, else the billing day of
// this month (or the month's last day when shorter), else that of the next month; nullopt with
// neither member, or with a past renew_at and no billing day.
std::optional<CivilDate> quota_entry_next_renewal(const QuotaEntry& entry, const CivilDate& today);

}  // namespace qm::quota
