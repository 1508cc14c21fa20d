// app/settings/settings_patch_apply.h — applying the settings page's patch within the bounds
// that page allows.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "qm/app/records/settings_record.h"

namespace qm::app {

// The longest secret-file pattern kept, in UTF-8 bytes, and how many are kept at most.
inline constexpr std::size_t kMaxSecretPatternBytes = 200;
inline constexpr std::size_t kMaxSecretPatterns = 50;

// Applies the present members, each brought silently within its bounds: lock 1..240 minutes,
// clipboard 5..600 seconds, concurrency 1..16, fetch 0 (off) or 5..1440 minutes, cache
// 100..102400 MiB, quota poll 5..1440 minutes, renewal reminder at most 30 days (0 = off).
// repo_root and api_key_group are trimmed of white space, and a blank one clears the setting;
// the pattern list is cleaned as clean_secret_patterns does.
void apply_settings_patch(Settings& settings, const SettingsPatch& patch);

// The pattern list as stored: each trimmed of white space, empty and over-long ones dropped, the
// first 50 kept, a text equal to the one just before it dropped (neighbours only; the order
// stays). The eight defaults when nothing remains.
std::vector<std::string> clean_secret_patterns(const std::vector<std::string>& patterns);

}  // namespace qm::app
