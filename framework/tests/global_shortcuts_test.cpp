// Global shortcuts against a real X server: a grab receives the key presses xdotool sends, and
// a combination another client holds is reported as already registered.
#include "qm/framework/global_shortcuts.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Xlib defines macros (None, Bool) that clash with GoogleTest; it comes last.
#include <X11/Xlib.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "qm/framework/testing/main_loop_wait.h"

namespace qm::framework {
namespace {

using testing::pump_main_loop_for;
using testing::wait_on_main_loop;

class GlobalShortcutsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

// Records each handler call as a pair of key code and state. The modifiers aren't compared, so
// both entries read "KeyK". `seen` has no lock, so the test counts on the handler running on this
// thread.
TEST_F(GlobalShortcutsTest, PressAndReleaseReachTheHandler) {
  std::vector<std::pair<std::string, KeyState>> seen;
  GlobalShortcuts shortcuts(
      [&](const Accelerator& a, KeyState s) { seen.emplace_back(a.code, s); });
  ASSERT_TRUE(shortcuts.supported());
  ASSERT_EQ(shortcuts.register_shortcut("CommandOrControl+Shift+K"), std::nullopt);
  pump_main_loop_for(std::chrono::milliseconds(50));
  ASSERT_EQ(std::system("xdotool key ctrl+shift+k"), 0);
  // Waits for two or more, then demands exactly two, so a repeat that arrived in the same go fails
  // the test.
  wait_on_main_loop([&] { return seen.size() >= 2; }, std::chrono::seconds(10));
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], std::make_pair(std::string("KeyK"), KeyState::kPressed));
  EXPECT_EQ(seen[1], std::make_pair(std::string("KeyK"), KeyState::kReleased));

  shortcuts.unregister_all();
  seen.clear();
  ASSERT_EQ(std::system("xdotool key ctrl+shift+k"), 0);
  // Silence can't be waited for, so the loop runs for a fixed time in which a stray event could
  // arrive.
  pump_main_loop_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(seen.empty()) << "an unregistered combination reaches nobody";
}

TEST_F(GlobalShortcutsTest, FailureTextsTellTheCausesApart) {
  // Another X client grabs Ctrl+Alt+J first.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const KeyCode j = XKeysymToKeycode(other, XStringToKeysym("j"));
  XGrabKey(other, j, ControlMask | Mod1Mask, DefaultRootWindow(other), False, GrabModeAsync,
           GrabModeAsync);
  // Xlib only queues the grab. The round trip makes the server hold it before the registration
  // below asks for the same combination.
  XSync(other, False);

  GlobalShortcuts shortcuts([](const Accelerator&, KeyState) {});
  const auto taken = shortcuts.register_shortcut("Ctrl+Alt+J");
  ASSERT_TRUE(taken);
  EXPECT_NE(taken->find("already registered"), std::string::npos) << *taken;
  const auto garbage = shortcuts.register_shortcut("Ctrl+Whatever");
  ASSERT_TRUE(garbage);
  EXPECT_EQ(garbage->find("already registered"), std::string::npos);
  EXPECT_EQ(garbage->find("Unable to register"), std::string::npos);
  // Same modifiers, free key: the earlier refusal was about J alone, and two failed registrations
  // leave the object usable.
  EXPECT_EQ(shortcuts.register_shortcut("Ctrl+Alt+H"), std::nullopt);
  XCloseDisplay(other);
}

}  // namespace
}  // namespace qm::framework
