// The tray's lock state and the shortcut settings read from and stored into AppState.
#include "qm/app/shell/shell_state.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "qm/app/state/settings_defaults.h"
#include "qm/testing/temp_dir.h"

namespace qm::app::shell {
namespace {

// Returns the whole file. If it can't be opened the result is empty, so a search in it fails the
// test instead of crashing.
std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(ShellStateTest, NoVaultCountsAsLocked) {
  test::TempDir dir;
  // The state is given no vault, and the tray must then report locked, not an error.
  AppState state(dir.path(), std::nullopt, settings_default());
  EXPECT_FALSE(tray_vault_unlocked(state));
}

TEST(ShellStateTest, ShortcutsAreReadAndSavedInTheSettings) {
  test::TempDir dir;
  AppState state(dir.path(), std::nullopt, settings_default());
  // The adapter works on the state it is given, so a stored value can be read back through it at
  // once.
  AppStateShortcutSettings settings(state);
  const ShortcutAccels read = settings.accelerators();
  EXPECT_EQ(read.panel, "CommandOrControl+Shift+Space");
  EXPECT_EQ(read.lock, "CommandOrControl+Shift+L");

  // The store must reach both the memory and the file, which the next two checks look at
  // separately.
  ASSERT_TRUE(settings.store(Which::kLock, "Alt+Shift+F9").ok());
  EXPECT_EQ(settings.accelerators().lock, "Alt+Shift+F9");
  // The searched text includes the space after the colon, so it depends on the layout of the
  // written JSON as well as on key and value.
  EXPECT_NE(file_text(dir / "settings.json").find(R"("shortcut_lock": "Alt+Shift+F9")"),
            std::string::npos);
}

TEST(ShellStateTest, UnsavableSettingsAnswerInternal) {
  test::TempDir dir;
  // The data directory's place is taken by a file, so settings.json cannot be written.
  std::ofstream(dir / "taken") << "x";
  // A path below a regular file can't be created, so every save to it fails. The temporary stream
  // above is closed at the end of its statement, and the file exists by now.
  AppState state(dir / "taken", std::nullopt, settings_default());
  AppStateShortcutSettings settings(state);
  auto stored = settings.store(Which::kPanel, "");
  ASSERT_FALSE(stored.ok());
  EXPECT_EQ(stored.error().code, ErrorCode::kInternal);
  // A failed store doesn't undo the value in memory, so a caller that wants the old one has to
  // store it back.
  EXPECT_EQ(settings.accelerators().panel, "") << "the change stays in memory";
}

}  // namespace
}  // namespace qm::app::shell
