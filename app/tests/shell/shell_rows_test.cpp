// The shortcut commands through the dispatcher: argument readers, the answer forms and the
// event, over a service with in-memory settings and key grabs.
#include <gtest/gtest.h>

#include "memory_shortcut_settings.h"
#include "qm/app/command/invoke.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/app/shell/shortcut_service.h"

namespace qm::app {
namespace {

using MemorySettings = qm::test::MemoryShortcutSettings;

// Accepts every combination: an empty optional means the grab succeeded, a text would be the
// reason it failed.
struct Grabber final : shell::ShortcutGrabber {
  int registered = 0;
  std::optional<std::string> register_shortcut(std::string_view) override {
    ++registered;
    return std::nullopt;
  }
  void unregister_all() override {}
};

// Drops the callback, so a pause in this test can end by an explicit pause_shortcuts call but not
// by a time-out.
struct NoTimer final : shell::RecordingTimer {
  void after_timeout(std::function<void()>) override {}
};

TEST(ShellRowsTest, ShortcutCommandsAnswerThroughTheDispatcher) {
  HeadlessBackend backend;
  auto& d = backend.dispatcher();
  // No service has been handed to the backend yet, so the command answers with an error instead of
  // reaching one.
  EXPECT_EQ(
      answer_line(invoke(d, "shortcut_info", "{}")),
      R"({"err":"state not managed for field `shortcuts` on command `shortcut_info`. You must call `.manage()` before using this command"})");

  // The service works on these four objects, so they are declared before it and outlive it.
  shell::ShortcutHub hub;
  MemorySettings settings;
  Grabber grabber;
  NoTimer timer;
  shell::ShortcutService service(hub, settings, grabber, timer);
  backend.states().manage(service);

  EXPECT_EQ(answer_line(invoke(d, "shortcut_info", "{}")),
            R"({"ok":{"panel":{"accel":"CommandOrControl+Shift+Space","default":)"
            R"("CommandOrControl+Shift+Space","error":null},"lock":{"accel":)"
            R"("CommandOrControl+Shift+L","default":"CommandOrControl+Shift+L","error":null}}})");
  // The accelerator is trimmed and put into its normal spelling before it is stored: "
  // alt+shift+f9 " comes back as "Alt+Shift+F9". The default stays as it was.
  EXPECT_EQ(answer_line(invoke(d, "set_shortcut", R"({"which":"lock","accel":" alt+shift+f9 "})")),
            R"({"ok":{"panel":{"accel":"CommandOrControl+Shift+Space","default":)"
            R"("CommandOrControl+Shift+Space","error":null},"lock":{"accel":"Alt+Shift+F9",)"
            R"("default":"CommandOrControl+Shift+L","error":null}}})");
  // Exactly one event is recorded, so the two shortcut_info calls before the change announced
  // nothing.
  EXPECT_EQ(backend.events().take(),
            (std::vector<RecordedEvent>{{"shortcuts-changed", "null", std::nullopt}}));
  // A refusal by the shortcut rules is an object with code and message, while the argument errors
  // below are plain strings. A caller has to handle both forms of err.
  EXPECT_EQ(
      answer_line(invoke(d, "set_shortcut", R"({"which":"panel","accel":"Alt+K"})")),
      R"({"err":{"code":"shortcut_invalid","message":"Alt 加字母、数字或符号是各程序菜单的访问键，请再加上 Ctrl"}})");
  // An unknown variant is refused while the arguments are read; the message lists the accepted
  // names.
  EXPECT_EQ(
      answer_line(invoke(d, "set_shortcut", R"({"which":"both","accel":"Ctrl+Alt+K"})")),
      R"({"err":"invalid args `which` for command `set_shortcut`: unknown variant `both`, expected `panel` or `lock`"})");
  EXPECT_EQ(
      answer_line(invoke(d, "set_shortcut", R"({"which":"panel"})")),
      R"({"err":"invalid args `accel` for command `set_shortcut`: command set_shortcut missing required key accel"})");

  // The hub is asked directly after each call, because the null answer alone doesn't show that the
  // pause took effect.
  EXPECT_EQ(answer_line(invoke(d, "pause_shortcuts", R"({"paused":true})")), R"({"ok":null})");
  EXPECT_TRUE(hub.paused());
  EXPECT_EQ(answer_line(invoke(d, "pause_shortcuts", R"({"paused":false})")), R"({"ok":null})");
  EXPECT_FALSE(hub.paused());
  // The string "yes" is not converted to a boolean.
  EXPECT_EQ(
      answer_line(invoke(d, "pause_shortcuts", R"({"paused":"yes"})")),
      R"({"err":"invalid args `paused` for command `pause_shortcuts`: invalid type: string \"yes\", expected a boolean"})");
}

}  // namespace
}  // namespace qm::app
