/*
 * Clears reset times that can't be right, sorts windows into a fixed order, and turns a used
 * percentage into a remaining one. The length of a window serves twice: it limits how far ahead a
 * reset may lie, and it ranks the windows that have one.
 */
#include "qm/quota/windows.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace qm::quota {
namespace {

constexpr std::int64_t kMinuteMs = 60'000;
constexpr std::int64_t kHourMs = 60 * kMinuteMs;
constexpr std::int64_t kDayMs = 24 * kHourMs;
constexpr std::int64_t kSlackMs = 60'000;
// Wide enough that a reset one year ahead (365 days) still passes for labels without a length.
constexpr std::int64_t kUnknownLengthMs = 400 * kDayMs;

// The window's length in milliseconds; nullopt for labels without a length.
std::optional<std::int64_t> window_length(const QuotaWindowId& id) {
  using Name = QuotaWindowId::Name;
  switch (id.name) {
    case Name::kFiveHour:
      return 5 * kHourMs;
    case Name::kDaily:
      return kDayMs;
    case Name::kWeekly:
    case Name::kOpus:
      return 7 * kDayMs;
    case Name::kMonthly:
      // The longest month, so a reset a full calendar month away is kept.
      return 31 * kDayMs;
    case Name::kMcp:
      return 30 * kDayMs;
    case Name::kMinutes:
      return static_cast<std::int64_t>(id.minutes) * kMinuteMs;
    case Name::kPlan:
    case Name::kCredits:
    case Name::kExtra:
    case Name::kBalance:
    case Name::kBooster:
      break;
  }
  return std::nullopt;
}

// Pairs compare by group first, then by length: timed windows are group 0, shortest first, and the
// rest follow in groups 1 to 4.
std::pair<int, std::int64_t> sort_key(const QuotaWindowId& id) {
  using Name = QuotaWindowId::Name;
  switch (id.name) {
    case Name::kPlan:
      return {1, 0};
    case Name::kCredits:
    case Name::kBooster:
      return {2, 0};
    case Name::kExtra:
      return {3, 0};
    case Name::kBalance:
      return {4, 0};
    case Name::kOpus:
      // Follows the weekly window of the same length.
      return {0, 7 * kDayMs + 1};
    default:
      // Needs a length to dereference, so each label for which window_length returns nullopt must
      // have its own case above.
      return {0, *window_length(id)};
  }
}

bool reset_plausible(std::int64_t resets_at, std::int64_t now, std::int64_t length) {
  // Saturating bounds: a clock near the ends of the range must not wrap around.
  const std::int64_t lowest = now < INT64_MIN + kSlackMs ? INT64_MIN : now - kSlackMs;
  // For a five-hour window this is 18,000,000 + 60,000 ms, so a reset up to five hours and one
  // minute ahead passes.
  const std::int64_t ahead = length + kSlackMs;
  const std::int64_t highest = now > INT64_MAX - ahead ? INT64_MAX : now + ahead;
  return resets_at >= lowest && resets_at <= highest;
}

}  // namespace

void quota_windows_normalize(std::vector<Window>& windows, std::int64_t now_ms) {
  for (Window& w : windows) {
    if (!w.resets_at)
      continue;
    const std::int64_t length = window_length(w.label).value_or(kUnknownLengthMs);
    if (!reset_plausible(*w.resets_at, now_ms, length))
      w.resets_at.reset();
  }
  // Stability matters for equal keys: several balances, or credits and booster, keep the order
  // they came in.
  std::stable_sort(windows.begin(), windows.end(), [](const Window& a, const Window& b) {
    return sort_key(a.label) < sort_key(b.label);
  });
}

std::optional<double> window_remaining_percent(const Window& window) {
  if (!window.used_percent)
    return std::nullopt;
  const double remaining = 100.0 - *window.used_percent;
  // NaN and infinity are handled before the clamp, because NaN would pass through it. Finite
  // values are bounded: 120 used gives 0 left, and -5 used gives 100.
  if (!std::isfinite(remaining))
    return 0.0;
  return std::clamp(remaining, 0.0, 100.0);
}

}  // namespace qm::quota
