// quota/windows.h — what is done with a freshly read window list: implausible reset times are
// dropped and the list is sorted by window length; and how much of a window is left.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "qm/quota/records.h"

namespace qm::quota {

// Drops each reset time that lies more than 60 s in the past or further in the future than the
// window's length plus 60 s (400 days for labels without a length), then sorts the list stably
// by (class, length): timed windows by length, then plan, credits and booster, extra, balance.
void quota_windows_normalize(std::vector<Window>& windows, std::int64_t now_ms);

// 100 − used_percent bounded to 0..100 (a non-finite difference gives 0); nullopt without a
// used_percent. The kind is not looked at.
std::optional<double> window_remaining_percent(const Window& window);

}  // namespace qm::quota
