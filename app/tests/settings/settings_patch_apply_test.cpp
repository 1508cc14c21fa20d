/*
 * Checks how a patch, in which each member may be absent, is applied to a settings record. Numbers
 * are moved to the nearest allowed value instead of being refused, texts are trimmed, and the
 * pattern list is cleaned before it is stored. The tests start from the default settings, so a
 * change to a member that the patch did not name shows up as a difference.
 */
#include "qm/app/settings/settings_patch_apply.h"

#include <gtest/gtest.h>

#include "qm/app/state/settings_defaults.h"

namespace qm::app {
namespace {

TEST(SettingsPatchApplyTest, NumbersAreBroughtWithinTheirBounds) {
  using Field = std::optional<std::uint32_t> SettingsPatch::*;
  using Stored = std::uint32_t Settings::*;
  // Pointers to members let one loop serve all the numeric settings: one picks the optional member
  // of the patch, the other the stored number it ends up in.
  struct Case {
    const char* name;
    Field given;
    Stored stored;
    std::uint32_t value;
    std::uint32_t expected;
  };
  // Zero has two meanings. For repo_fetch_minutes and quota_renew_days it is kept as "off", so a
  // fetch value of 0 stays 0 while 3 rises to 5; for the others it is just too low, so a poll
  // value of 0 becomes 5.
  const Case cases[] = {
      {"lock_zero", &SettingsPatch::auto_lock_minutes, &Settings::auto_lock_minutes, 0, 1},
      {"lock_high", &SettingsPatch::auto_lock_minutes, &Settings::auto_lock_minutes, 1000, 240},
      {"clip_low", &SettingsPatch::clipboard_clear_secs, &Settings::clipboard_clear_secs, 1, 5},
      {"clip_floor", &SettingsPatch::clipboard_clear_secs, &Settings::clipboard_clear_secs, 5, 5},
      {"clip_high", &SettingsPatch::clipboard_clear_secs, &Settings::clipboard_clear_secs, 601,
       600},
      {"fetch_off", &SettingsPatch::repo_fetch_minutes, &Settings::repo_fetch_minutes, 0, 0},
      {"fetch_low", &SettingsPatch::repo_fetch_minutes, &Settings::repo_fetch_minutes, 3, 5},
      {"fetch_high", &SettingsPatch::repo_fetch_minutes, &Settings::repo_fetch_minutes, 2000, 1440},
      {"poll_zero_not_off", &SettingsPatch::quota_poll_minutes, &Settings::quota_poll_minutes, 0,
       5},
      {"poll_high", &SettingsPatch::quota_poll_minutes, &Settings::quota_poll_minutes, 5000, 1440},
      {"cache_low", &SettingsPatch::file_cache_mb, &Settings::file_cache_mb, 50, 100},
      {"cache_high", &SettingsPatch::file_cache_mb, &Settings::file_cache_mb, 200000, 102400},
      {"concurrency_zero", &SettingsPatch::repo_concurrency, &Settings::repo_concurrency, 0, 1},
      {"concurrency_high", &SettingsPatch::repo_concurrency, &Settings::repo_concurrency, 64, 16},
      {"renew_off", &SettingsPatch::quota_renew_days, &Settings::quota_renew_days, 0, 0},
      {"renew_high", &SettingsPatch::quota_renew_days, &Settings::quota_renew_days, 45, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsPatch patch;
    patch.*c.given = c.value;
    Settings s = settings_default();
    apply_settings_patch(s, patch);
    EXPECT_EQ(s.*c.stored, c.expected);
    // Only the named setting changes.
    Settings expected = settings_default();
    expected.*c.stored = c.expected;
    EXPECT_EQ(s, expected);
  }
}

TEST(SettingsPatchApplyTest, EmptyPatchChangesNothing) {
  Settings s = settings_default();
  apply_settings_patch(s, SettingsPatch{});
  EXPECT_EQ(s, settings_default());
}

TEST(SettingsPatchApplyTest, TextsAreTrimmedAndBlankClears) {
  Settings s = settings_default();
  s.repo_root = "/old";
  s.api_key_group = "g";
  SettingsPatch patch;
  patch.repo_root = " \u3000/home/u/code\t";  // the ideographic space is white space too
  apply_settings_patch(s, patch);
  EXPECT_EQ(s.repo_root, "/home/u/code");
  // The patch has not set this member, so the old value stays; an absent member differs from a
  // blank one, which clears the value below.
  EXPECT_EQ(s.api_key_group, "g");
  patch.repo_root = " \u3000 ";
  patch.api_key_group = "";
  apply_settings_patch(s, patch);
  EXPECT_EQ(s.repo_root, std::nullopt);
  EXPECT_EQ(s.api_key_group, std::nullopt);
}

TEST(SettingsPatchApplyTest, PatternListIsCleaned) {
  // These two lie on either side of the length limit: a pattern of 200 bytes is kept and one of
  // 201 is dropped.
  const std::string long200(200, 'a');
  const std::string long201(201, 'b');
  std::vector<std::string> sixty;
  for (int i = 0; i < 60; ++i)
    sixty.push_back("p" + std::to_string(i));
  const std::vector<std::string> first50(sixty.begin(), sixty.begin() + 50);
  struct Case {
    const char* name;
    std::vector<std::string> given;
    std::vector<std::string> stored;
  };
  // Blank entries go before neighbours are compared, so the two ".env" entries around an empty one
  // merge as well. A repeat that is not adjacent stays, as in "a", "b", "a".
  const Case cases[] = {
      {"empty_restores_defaults", {}, default_secret_patterns()},
      {"blank_only_restores_defaults", {" ", "\t", ""}, default_secret_patterns()},
      {"trimmed_neighbours_merge", {" .env ", ".env", "", ".env"}, {".env"}},
      {"only_neighbours_compared", {"a", "b", "a"}, {"a", "b", "a"}},
      {"first_fifty_kept", sixty, first50},
      {"byte_limit", {long200, long201}, {long200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Settings s = settings_default();
    SettingsPatch patch;
    patch.secret_patterns = c.given;
    apply_settings_patch(s, patch);
    EXPECT_EQ(s.secret_patterns, c.stored);
  }
}

}  // namespace
}  // namespace qm::app
