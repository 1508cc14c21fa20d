// quota/records.h — the record of one usage reading: a Snapshot of Windows, each with its kind and
// label, and the provider kinds the monitor can read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace qm::quota {

// The six providers whose usage can be read, in their fixed order.
enum class QuotaProviderKind : std::uint8_t {
  kClaude = 0,
  kCodex = 1,
  kOpencode = 2,
  kKimi = 3,
  kZhipu = 4,
  kDeepseek = 5,
};

// The provider id as entries store it: "claude", "codex", "opencode", "kimi", "zhipu", "deepseek".
std::string_view quota_provider_id(QuotaProviderKind kind);

// The provider kind named by the text, matched after trimming, ASCII case-insensitively, against
// the whole id; nullopt for any other text.
std::optional<QuotaProviderKind> quota_provider_kind_parse(std::string_view text);

// Which usage window a measurement belongs to. The eleven named labels are written as JSON
// strings; kMinutes carries a window length in minutes and is written {"minutes": n}.
struct QuotaWindowId {
  enum class Name : std::uint8_t {
    kFiveHour = 0,
    kDaily = 1,
    kWeekly = 2,
    kMonthly = 3,
    kPlan = 4,
    kOpus = 5,
    kMcp = 6,
    kCredits = 7,
    kExtra = 8,
    kBalance = 9,
    kBooster = 10,
    kMinutes = 11,
  };

  Name name = Name::kPlan;
  // The length of a kMinutes label; 0 for every named label.
  std::uint32_t minutes = 0;

  static constexpr QuotaWindowId named(Name n) { return {n, 0}; }
  static constexpr QuotaWindowId of_minutes(std::uint32_t m) { return {Name::kMinutes, m}; }

  friend constexpr bool operator==(const QuotaWindowId&, const QuotaWindowId&) = default;
};

// The JSON string text of a named label ("five_hour", ... "booster"); "minutes" for kMinutes.
std::string_view quota_window_name(QuotaWindowId::Name name);

// The label for a window length in whole minutes: 300 five_hour, 1440 daily, 10080 weekly,
// 43200 monthly, any other count a minutes label.
QuotaWindowId quota_window_from_minutes(std::uint32_t minutes);

// Only the window's used_percent carries the usage.
struct PercentKind {
  friend bool operator==(const PercentKind&, const PercentKind&) = default;
};
// Units used out of a limit.
struct CountKind {
  double used = 0;
  double limit = 0;
  friend bool operator==(const CountKind&, const CountKind&) = default;
};
// An amount of money and its currency code as the provider gives it.
struct MoneyKind {
  double amount = 0;
  std::string currency;
  friend bool operator==(const MoneyKind&, const MoneyKind&) = default;
};
using WindowKind = std::variant<PercentKind, CountKind, MoneyKind>;

// One usage window or balance.
struct Window {
  QuotaWindowId label;
  WindowKind kind;
  std::optional<double> used_percent;
  // Milliseconds since the Unix epoch.
  std::optional<std::int64_t> resets_at;

  friend bool operator==(const Window&, const Window&) = default;
};

// One successful usage reading of one entry.
struct Snapshot {
  std::optional<std::string> plan;
  std::vector<Window> windows;
  // Milliseconds since the Unix epoch; 0 when the clock lies before the epoch.
  std::int64_t fetched_at = 0;

  friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// The usage part of a reading, before the time of the reading is stamped on it.
struct Usage {
  std::optional<std::string> plan;
  std::vector<Window> windows;
};

}  // namespace qm::quota
