// app/quota/low_rule.h — when a usage window, and so its entry, counts as running low.
#pragma once

#include <optional>

#include "qm/quota/entry.h"
#include "qm/quota/records.h"

namespace qm::app {

// A percent or count window is low when its remaining percentage is below the entry's
// threshold (strictly); a money window only when it is the balance of a DeepSeek entry and
// its amount is below the threshold. Comparisons with NaN are false.
bool quota_window_is_low(const quota::Window& window, const quota::QuotaEntry& entry);

// True when the snapshot has at least one low window.
bool quota_entry_is_low(const std::optional<quota::Snapshot>& snapshot,
                        const quota::QuotaEntry& entry);

}  // namespace qm::app
