/*
 * Checks how settings are saved to settings.json in a data directory and loaded from it again.
 * Each test works in its own temporary directory, where the fixture can put raw text that the
 * saver would not produce and then load it. Saves are compared byte for byte with the expected
 * texts, and also by permission bits and by what is left after a failure. Loads are judged by the
 * record they return and by whether a warning comes with it.
 */
#include "qm/app/state/settings_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>

#include "qm/app/state/settings_defaults.h"
#include "qm/testing/files.h"
#include "qm/testing/temp_dir.h"
#include "settings_expected_files.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

using qm::test::read_file;

class SettingsFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = qm::test::make_temp_dir("settings"); }
  void TearDown() override { fs::remove_all(dir_); }

  // Replaces the whole file. Binary mode keeps bytes such as a byte-order mark or "\r\n" as given,
  // and the temporary stream closes at the end of the statement, so a following load sees the full
  // text.
  void write(std::string_view text) {
    std::ofstream(dir_ / "settings.json", std::ios::binary) << text;
  }
  // The fixed time has no effect on a good file; for a rejected one it becomes the suffix of the
  // copy kept aside.
  LoadedSettings load() { return settings_load(dir_, 1700000000000); }

  fs::path dir_;
};

TEST_F(SettingsFileTest, WrittenFileIsByteExact) {
  ASSERT_TRUE(settings_save(dir_, settings_default()).ok());
  EXPECT_EQ(read_file(dir_ / "settings.json"), test_files::kDefaults);

  Settings full = settings_default();
  full.repo_root = "/home/u/代码";
  full.ssh_mode = SshMode::kOff;
  // The first value is claude_code and the second openai. "g2" goes in before the empty key, yet
  // the expected text lists the empty key first, because the map is written in key order and not
  // in order of insertion.
  full.api_key_targets["g2"] = {"k2", std::nullopt};
  full.api_key_targets[""] = {std::nullopt, "k1"};
  full.web_apps.push_back({"w1", "Mail \"box\"", "https://mail.example.com"});
  ASSERT_TRUE(settings_save(dir_, full).ok());
  EXPECT_EQ(read_file(dir_ / "settings.json"), test_files::kFull);
  EXPECT_EQ(load().settings, full) << "what is written reads back unchanged";

  struct stat st {};
  ASSERT_EQ(::stat((dir_ / "settings.json").c_str(), &st), 0);
  // The mask drops the file-type bits, which leaves read and write for the owner and nothing for
  // anyone else.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(SettingsFileTest, MissingFileGivesDefaultsAndCreatesNothing) {
  const LoadedSettings loaded = load();
  EXPECT_EQ(loaded.settings, settings_default());
  EXPECT_FALSE(loaded.warning);
  EXPECT_FALSE(fs::exists(dir_ / "settings.json"));
}

TEST_F(SettingsFileTest, ReadsValuesAsStored) {
  // The expectation is a plain function pointer, so the lambdas in the table cannot capture
  // anything.
  struct Case {
    const char* name;
    const char* text;
    void (*expect)(const Settings&);
  };
  const Case cases[] = {
      {"empty_object", "{}", [](const Settings& s) { EXPECT_EQ(s, settings_default()); }},
      {"one_member", R"({"auto_lock_minutes": 5})",
       [](const Settings& s) {
         // Comparing the whole record also proves that the members absent from the text took their
         // defaults.
         Settings d = settings_default();
         d.auto_lock_minutes = 5;
         EXPECT_EQ(s, d);
       }},
      {"last_duplicate_wins", R"({"auto_lock_minutes": 5, "auto_lock_minutes": 7})",
       [](const Settings& s) { EXPECT_EQ(s.auto_lock_minutes, 7u); }},
      {"no_range_at_load", R"({"auto_lock_minutes": 0, "repo_concurrency": 1000})",
       [](const Settings& s) {
         // Bounds belong to the patch step, not to loading: a stored 0 stays 0 here, while a patch
         // with 0 would store 1.
         EXPECT_EQ(s.auto_lock_minutes, 0u);
         EXPECT_EQ(s.repo_concurrency, 1000u);
       }},
      {"null_optional_is_none", R"({"repo_root": null})",
       [](const Settings& s) { EXPECT_EQ(s.repo_root, std::nullopt); }},
      {"empty_text_is_not_none", R"({"repo_root": ""})",
       [](const Settings& s) { EXPECT_EQ(s.repo_root, std::string()); }},
      {"targets_empty_key_only_openai", R"({"api_key_targets": {"": {"openai": "k"}}})",
       [](const Settings& s) {
         ASSERT_EQ(s.api_key_targets.size(), 1u);
         EXPECT_EQ(s.api_key_targets.at(""), (ToolTargets{std::nullopt, "k"}));
       }},
      {"unknown_members_skipped", R"({"ssh_agent": true, "ssh_mode": "files", "x": [1]})",
       [](const Settings& s) { EXPECT_EQ(s.ssh_mode, SshMode::kFiles); }},
      {"enum_object_form", R"({"ssh_mode": {"off": null}})",
       [](const Settings& s) { EXPECT_EQ(s.ssh_mode, SshMode::kOff); }},
      {"array_form_leading_members", "[5, 10]",
       [](const Settings& s) {
         // Array elements fill the members in the order they are written: 5 goes to the first, 10
         // to the second, and the members past the end of the array keep their defaults.
         EXPECT_EQ(s.auto_lock_minutes, 5u);
         EXPECT_EQ(s.clipboard_clear_secs, 10u);
         EXPECT_EQ(s.secret_patterns, default_secret_patterns());
       }},
      {"trailing_whitespace", "{}\r\n\t ",
       [](const Settings& s) { EXPECT_EQ(s, settings_default()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    write(c.text);
    const LoadedSettings loaded = load();
    // The warning is read only when the expectation fails, which is just when there is one to
    // read.
    EXPECT_FALSE(loaded.warning) << *loaded.warning;
    c.expect(loaded.settings);
  }
}

TEST_F(SettingsFileTest, LegacyAgentSwitchMigratesOnlyALiteralFalse) {
  struct Case {
    const char* text;
    SshMode mode;
  };
  // An old false becomes "off" only when ssh_mode is absent, since a stored ssh_mode wins. True
  // and the text "false" both leave the default, which is the agent mode.
  const Case cases[] = {
      {R"({"ssh_agent": false})", SshMode::kOff},
      {R"({"ssh_agent": false, "ssh_mode": "agent"})", SshMode::kAgent},
      {R"({"ssh_agent": false, "ssh_mode": "files"})", SshMode::kFiles},
      {R"({"ssh_agent": true})", SshMode::kAgent},
      {R"({"ssh_agent": "false"})", SshMode::kAgent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    write(c.text);
    EXPECT_EQ(load().settings.ssh_mode, c.mode);
  }
  // One load and save completes the migration: the new file states the mode itself and no longer
  // carries the old member.
  write(R"({"ssh_agent": false})");
  ASSERT_TRUE(settings_save(dir_, load().settings).ok());
  const std::string saved = read_file(dir_ / "settings.json");
  EXPECT_NE(saved.find("\"ssh_mode\": \"off\""), std::string::npos);
  EXPECT_EQ(saved.find("\"ssh_agent\""), std::string::npos);
}

TEST_F(SettingsFileTest, AnyBadMemberGivesAllDefaultsAndKeepsTheFileAside) {
  const char* bad[] = {
      "",                                             // empty file
      "\xEF\xBB\xBF{}",                               // byte-order mark
      "{} x",                                         // text after the value
      R"({"auto_lock_minutes": -1})",                 // negative
      R"({"auto_lock_minutes": 4294967296})",         // beyond u32
      R"({"auto_lock_minutes": 15.0})",               // a float is no integer
      R"({"auto_lock_minutes": null})",               // null where no none exists
      R"({"ssh_agent": false, "quota_notify": 1})",   // migration does not rescue it
      R"({"ssh_mode": "Agent"})",                     // names are case-sensitive
      R"({"web_apps": [{"id": "a", "name": "b"}]})",  // a web app without url
      R"({"api_key_targets": []})",                   // not a map
      R"([1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
          24, 25, 26, 27])",                          // more elements than members
      "\"settings\"",                                 // not a record
  };
  // The time goes up by one for each case, so each rejected file gets its own name, starting with
  // the suffix 1700000000001.
  std::int64_t ms = 1700000000000;
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    // A valid file with values other than the defaults is loaded first, so the defaults seen after
    // the bad text cannot be confused with values carried over.
    write(R"({"web_apps": [{"id": "a", "name": "b", "url": "c"}], "repo_root": "/r"})");
    ASSERT_EQ(load().settings.web_apps.size(), 1u);
    write(text);
    const LoadedSettings loaded = settings_load(dir_, ++ms);
    EXPECT_EQ(loaded.settings, settings_default());
    ASSERT_TRUE(loaded.warning);
    const fs::path aside = dir_ / ("settings.json.invalid-" + std::to_string(ms));
    EXPECT_EQ(read_file(aside), text) << "the user's file survives the next save";
    EXPECT_EQ(read_file(dir_ / "settings.json"), text) << "loading leaves the file in place";
  }
}

TEST_F(SettingsFileTest, SaveCreatesTheDataDirectoryPrivately) {
  // Neither of the two folder levels exists yet, so the save has to create both; the mode is
  // checked on the inner one.
  const fs::path nested = dir_ / "share" / "quivermarsh";
  ASSERT_TRUE(settings_save(nested, settings_default()).ok());
  EXPECT_EQ(read_file(nested / "settings.json"), test_files::kDefaults);
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(SettingsFileTest, FailedSaveLeavesThePreviousFile) {
  ASSERT_TRUE(settings_save(dir_, settings_default()).ok());
  // A folder in the temporary file's place makes the write fail before the rename.
  fs::create_directories(dir_ / "settings.json.tmp" / "x");
  Settings changed = settings_default();
  changed.auto_lock_minutes = 1;
  auto saved = settings_save(dir_, changed);
  ASSERT_FALSE(saved.ok());
  // Opening a folder for writing fails with EISDIR. The target itself is not touched before the
  // rename, so it still holds the defaults and not the changed minutes.
  EXPECT_EQ(saved.error(), platform::FileError::system(EISDIR));
  EXPECT_EQ(read_file(dir_ / "settings.json"), test_files::kDefaults);

  // With a plain file as the parent, the data directory cannot be created, and the system's
  // ENOTDIR has to reach the caller.
  std::ofstream(dir_ / "file") << "x";
  const auto blocked = settings_save(dir_ / "file" / "sub", changed);
  ASSERT_FALSE(blocked.ok()) << "a file is in the way";
  EXPECT_EQ(blocked.error(), platform::FileError::system(ENOTDIR));
}

}  // namespace
}  // namespace qm::app
