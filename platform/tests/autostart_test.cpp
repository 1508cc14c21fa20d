/*
 * Tests the XDG autostart entry on real files in temporary folders, and autostart_switch on an
 * in-memory double. The file tests follow an entry from missing to written to removed, feed
 * is_enabled hand-written entries and compare Exec values with the exact escaped text. The switch
 * test plants a failure in the next switch or query and checks that the state read back decides
 * the result. Failures must carry a fixed text, with the system's words kept apart.
 */
#include "qm/platform/autostart.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>

#include "qm/platform/memory_autostart.h"
#include "qm/testing/files.h"
#include "qm/testing/temp_dir.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

using qm::test::read_file;

TEST(XdgAutostartTest, EnableWritesEntryAndDisableRemovesIt) {
  const fs::path home = qm::test::make_temp_dir("autostart");
  XdgAutostart autostart(home / "config", "quivermarsh", "Quivermarsh", "/opt/qm/quivermarsh");
  // The config folder does not exist yet, so a missing entry must give false and not an error.
  EXPECT_FALSE(autostart.is_enabled().value());

  ASSERT_TRUE(autostart.set_enabled(true).ok());
  EXPECT_EQ(autostart.entry_path(), home / "config/autostart/quivermarsh.desktop");
  EXPECT_EQ(read_file(autostart.entry_path()),
            "[Desktop Entry]\nType=Application\nName=Quivermarsh\nExec=/opt/qm/quivermarsh\n"
            "Terminal=false\nX-GNOME-Autostart-enabled=true\n");
  EXPECT_TRUE(autostart.is_enabled().value());
  ASSERT_TRUE(autostart.set_enabled(true).ok()) << "enabling twice is fine";

  ASSERT_TRUE(autostart.set_enabled(false).ok());
  EXPECT_FALSE(fs::exists(autostart.entry_path()));
  EXPECT_FALSE(autostart.is_enabled().value());
  EXPECT_TRUE(autostart.set_enabled(false).ok()) << "disabling twice is fine";
  fs::remove_all(home);
}

TEST(XdgAutostartTest, EntriesSwitchedOffByTheDesktopCountAsOff) {
  const fs::path home = qm::test::make_temp_dir("autostart");
  XdgAutostart autostart(home, "quivermarsh", "Quivermarsh", "/usr/bin/quivermarsh");
  fs::create_directories(home / "autostart");
  const struct {
    const char* name;
    const char* text;
    bool on;
  } cases[] = {
      {"plain", "[Desktop Entry]\nExec=x\n", true},
      {"hidden", "[Desktop Entry]\nHidden=true\n", false},
      {"gnome_switch_off", "[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", false},
      {"hidden_in_other_group", "[Desktop Entry]\n[Desktop Action a]\nHidden=true\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Opening truncates the file, so each case replaces the one before. The temporary stream
    // closes at the end of the statement, before is_enabled reads.
    std::ofstream(autostart.entry_path()) << c.text;
    EXPECT_EQ(autostart.is_enabled().value(), c.on);
  }
  fs::remove_all(home);
}

TEST(XdgAutostartTest, ExecValueQuotesAndEscapesThePath) {
  // The expected values show both layers: a space needs only the quotes, while the dollar gets a
  // backslash that entry escaping doubles, so /opt/a$b/qm ends as "/opt/a\\$b/qm". A percent sign
  // is doubled without any quoting.
  const struct {
    const char* path;
    const char* exec;
  } cases[] = {
      {"/usr/bin/quivermarsh", "/usr/bin/quivermarsh"}, {"/opt/my apps/qm", "\"/opt/my apps/qm\""},
      {"/opt/a$b/qm", "\"/opt/a\\\\$b/qm\""},           {"/opt/100%/qm", "/opt/100%%/qm"},
      {"/opt/x\"y/qm", "\"/opt/x\\\\\"y/qm\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(desktop_exec_value(c.path).value(), c.exec);
  }
  EXPECT_FALSE(desktop_exec_value("/opt/a\nb").ok());
}

TEST(XdgAutostartTest, ThisProgramUsesTheConfigHomeAndOwnExecutable) {
  const fs::path home = qm::test::make_temp_dir("autostart");
  ::setenv("XDG_CONFIG_HOME", (home / "cfg").c_str(), 1);
  // The variable matters only during this call and is unset before the assertions, so a failure
  // cannot leak it into other tests.
  auto autostart = XdgAutostart::for_this_program();
  ::unsetenv("XDG_CONFIG_HOME");
  ASSERT_TRUE(autostart.ok());
  EXPECT_EQ(autostart->entry_path(), home / "cfg/autostart/quivermarsh.desktop");
  fs::remove_all(home);
}

TEST(AutostartSwitchTest, ReadBackDecidesTheAnswer) {
  const AutostartError denied{AutostartErrorCode::kUnwritable, "Permission denied"};
  const AutostartError gone{AutostartErrorCode::kUnreadable, "No such device"};
  // When answer is set, the call must succeed with that state; when it is empty, the call must
  // fail with the text in error. applies_anyway makes the double change state although it reports
  // a failure.
  struct Case {
    const char* name;
    bool initially;
    bool asked;
    std::optional<AutostartError> switch_failure;
    bool applies_anyway;
    std::optional<AutostartError> query_failure;
    std::optional<bool> answer;
    std::string error;
  };
  // In disable_fails_after_doing_it the switch reports denied, but the state read back is off, as
  // asked, so the result is a success holding false. In enable_fails_and_stays_off the state read
  // back differs from the one asked for, so the failure is reported.
  const Case cases[] = {
      {"enable_when_on", true, true, {}, false, {}, true, ""},
      {"enable_from_off", false, true, {}, false, {}, true, ""},
      {"disable_fails_but_is_off", false, false, denied, false, {}, false, ""},
      {"disable_fails_after_doing_it", true, false, denied, true, {}, false, ""},
      {"enable_fails_and_stays_off",
       false,
       true,
       denied,
       false,
       {},
       {},
       "开启开机自启失败：无法写入开机启动项"},
      {"disable_fails_and_stays_on",
       true,
       false,
       denied,
       false,
       {},
       {},
       "关闭开机自启失败：无法写入开机启动项"},
      {"read_back_fails",
       false,
       true,
       {},
       false,
       gone,
       {},
       "读取开机启动项失败：无法读取开机启动项"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemoryAutostart autostart;
    autostart.set_state(c.initially);
    if (c.switch_failure)
      autostart.fail_next_switch(*c.switch_failure, c.applies_anyway);
    if (c.query_failure)
      autostart.fail_next_query(*c.query_failure);
    auto answer = autostart_switch(autostart, c.asked);
    if (c.answer) {
      ASSERT_TRUE(answer.ok()) << answer.error().log_text();
      EXPECT_EQ(answer.value(), *c.answer);
    } else {
      ASSERT_FALSE(answer.ok());
      EXPECT_EQ(answer.error().message(), c.error);
      // Position 0 means that the log text begins with the fixed message, directly followed by the
      // bracket that opens the cause.
      EXPECT_EQ(answer.error().log_text().find(c.error + "（"), 0u)
          << "the system's words reach the log alone: " << answer.error().log_text();
    }
  }
}

// What the system says about a failed file call is kept for the log, never in the fixed text.
TEST(XdgAutostartTest, FileFailuresAreClosedCodesWithTheSystemWordsAside) {
  const fs::path home = qm::test::make_temp_dir("autostart");
  std::ofstream(home / "plain-file") << "x";
  // A plain file stands where the config folder should be, so creating the autostart folder below
  // it fails whichever user runs the test.
  XdgAutostart blocked(home / "plain-file", "quivermarsh", "Quivermarsh", "/usr/bin/quivermarsh");
  auto written = blocked.set_enabled(true);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, AutostartErrorCode::kUnwritable);
  EXPECT_FALSE(written.error().cause.empty());
  EXPECT_EQ(written.error().text(), "无法写入开机启动项");

  XdgAutostart unwritable_path(home, "quivermarsh", "Quivermarsh", "/opt/a\nb");
  EXPECT_EQ(unwritable_path.set_enabled(true).error(),
            (AutostartError{AutostartErrorCode::kPathHasLineBreak, {}}));
  // The path is refused before any folder or file is created.
  EXPECT_FALSE(fs::exists(unwritable_path.entry_path()));
  fs::remove_all(home);
}

}  // namespace
}  // namespace qm::platform
