/*
 * Translates provider kinds and window names to their text ids and folds window lengths in minutes
 * onto named windows. The tables are indexed by enum value, so their order must follow the enum
 * declarations.
 */
#include "qm/quota/records.h"

#include <array>

#include "qm/core/util/text.h"

namespace qm::quota {
namespace {

constexpr std::array<std::string_view, 6> kProviderIds = {"claude", "codex", "opencode",
                                                          "kimi",   "zhipu", "deepseek"};

}  // namespace

std::string_view quota_provider_id(QuotaProviderKind kind) {
  return kProviderIds[static_cast<std::size_t>(kind)];
}

std::optional<QuotaProviderKind> quota_provider_kind_parse(std::string_view text) {
  const std::string_view id = trim_white_space(text);
  // Case and outer blanks don't matter: " Codex " matches index 1. Text that matches no id gives
  // nullopt.
  for (std::size_t i = 0; i < kProviderIds.size(); ++i) {
    if (ascii_iequals(id, kProviderIds[i]))
      return static_cast<QuotaProviderKind>(i);
  }
  return std::nullopt;
}

std::string_view quota_window_name(QuotaWindowId::Name name) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "five_hour", "daily",   "weekly", "monthly", "plan",    "opus",
      "mcp",       "credits", "extra",  "balance", "booster", "minutes"};
  return kNames[static_cast<std::size_t>(name)];
}

// A length with a name takes that name, so 10080 (7 × 1440) compares equal to the named weekly
// window, while 90 stays a minute count.
QuotaWindowId quota_window_from_minutes(std::uint32_t minutes) {
  using Name = QuotaWindowId::Name;
  switch (minutes) {
    case 300:
      return QuotaWindowId::named(Name::kFiveHour);
    case 1440:
      return QuotaWindowId::named(Name::kDaily);
    case 10080:
      return QuotaWindowId::named(Name::kWeekly);
    case 43200:
      return QuotaWindowId::named(Name::kMonthly);
    default:
      return QuotaWindowId::of_minutes(minutes);
  }
}

}  // namespace qm::quota
