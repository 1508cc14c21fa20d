/*
 * Applies a partial settings change in place. A field missing from the patch leaves its setting
 * alone, and a present one is brought into range or tidied before it is stored. Numbers out of
 * range are pulled to the nearest bound without an error, so the stored value can differ from the
 * requested one.
 */
#include "qm/app/settings/settings_patch_apply.h"

#include <algorithm>
#include <optional>

#include "qm/app/state/settings_defaults.h"
#include "qm/core/util/text.h"

namespace qm::app {
namespace {

// A trimmed text, or none when nothing remains.
std::optional<std::string> trimmed_or_none(const std::string& text) {
  const std::string_view t = trim_white_space(text);
  if (t.empty())
    return std::nullopt;
  return std::string(t);
}

}  // namespace

std::vector<std::string> clean_secret_patterns(const std::vector<std::string>& patterns) {
  std::vector<std::string> kept;
  for (const std::string& pattern : patterns) {
    if (kept.size() == kMaxSecretPatterns)
      break;
    const std::string_view t = trim_white_space(pattern);
    // The size counts bytes after trimming. A skipped entry adds nothing to kept, so it takes no
    // place from later patterns.
    if (t.empty() || t.size() > kMaxSecretPatternBytes)
      continue;
    kept.emplace_back(t);
  }
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  // A list with nothing usable brings the defaults back, so clearing all patterns acts as a reset.
  if (kept.empty())
    return default_secret_patterns();
  return kept;
}

void apply_settings_patch(Settings& s, const SettingsPatch& p) {
  if (p.auto_lock_minutes)
    s.auto_lock_minutes = std::clamp<std::uint32_t>(*p.auto_lock_minutes, 1, 240);
  if (p.clipboard_clear_secs)
    s.clipboard_clear_secs = std::clamp<std::uint32_t>(*p.clipboard_clear_secs, 5, 600);
  // Blank text clears the setting, while a missing field keeps it.
  if (p.repo_root)
    s.repo_root = trimmed_or_none(*p.repo_root);
  if (p.repo_concurrency)
    s.repo_concurrency = std::clamp<std::uint32_t>(*p.repo_concurrency, 1, 16);
  // Zero is kept although it lies outside the range: 0 stays 0, while 3 becomes 5 and 2000 becomes
  // 1440.
  if (p.repo_fetch_minutes)
    s.repo_fetch_minutes =
        *p.repo_fetch_minutes == 0 ? 0 : std::clamp<std::uint32_t>(*p.repo_fetch_minutes, 5, 1440);
  if (p.secret_auto)
    s.secret_auto = *p.secret_auto;
  if (p.file_cache_mb)
    s.file_cache_mb = std::clamp<std::uint32_t>(*p.file_cache_mb, 100, 102400);
  if (p.file_strip_metadata)
    s.file_strip_metadata = *p.file_strip_metadata;
  if (p.quota_poll_minutes)
    s.quota_poll_minutes = std::clamp<std::uint32_t>(*p.quota_poll_minutes, 5, 1440);
  if (p.quota_notify)
    s.quota_notify = *p.quota_notify;
  if (p.quota_renew_days)
    s.quota_renew_days = std::min<std::uint32_t>(*p.quota_renew_days, 30);
  if (p.update_auto)
    s.update_auto = *p.update_auto;
  if (p.api_key_group)
    s.api_key_group = trimmed_or_none(*p.api_key_group);
  if (p.secret_patterns)
    s.secret_patterns = clean_secret_patterns(*p.secret_patterns);
}

}  // namespace qm::app
