/*
 * Decides whether a quota window, or any window of an entry's snapshot, has fallen below the alert
 * threshold; an entry without a snapshot is not low.
 */
#include "qm/app/quota/low_rule.h"

#include <variant>

#include "qm/quota/windows.h"

namespace qm::app {

bool quota_window_is_low(const quota::Window& window, const quota::QuotaEntry& entry) {
  if (const auto* money = std::get_if<quota::MoneyKind>(&window.kind)) {
    // Among money windows only the DeepSeek balance can be low; there the threshold is an amount,
    // elsewhere a percentage.
    const bool deepseek_balance =
        entry.kind == quota::QuotaProviderKind::kDeepseek &&
        window.label == quota::QuotaWindowId::named(quota::QuotaWindowId::Name::kBalance);
    return deepseek_balance && money->amount < entry.alert_threshold;
  }
  // The comparison is strict: with a threshold of 20, 20 percent left is not low and 19 is. An
  // unknown remainder counts as not low.
  const auto remaining = quota::window_remaining_percent(window);
  return remaining && *remaining < entry.alert_threshold;
}

bool quota_entry_is_low(const std::optional<quota::Snapshot>& snapshot,
                        const quota::QuotaEntry& entry) {
  if (!snapshot)
    return false;
  for (const auto& window : snapshot->windows) {
    if (quota_window_is_low(window, entry))
      return true;
  }
  return false;
}

}  // namespace qm::app
