// The shortcut service over a recording key-grab service, settings in memory and a timer that
// fires when the test says so: registration errors, the rollback of a refused change, the
// pause and the time-out generations.
#include "qm/app/shell/shortcut_service.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "memory_shortcut_settings.h"
#include "qm/core/json/json_fields.h"
#include "qm/platform/manual_timers.h"

namespace qm::app::shell {
namespace {

using MemorySettings = qm::test::MemoryShortcutSettings;

// Grabs succeed except for texts that do not parse and combinations held elsewhere or refused.
struct FakeGrabber final : ShortcutGrabber {
  // Combinations in this set fail as taken by another program; those in refused fail with the
  // general message. Both sets hold the normalised spelling, as the lookup compares plain text.
  std::set<std::string> held_elsewhere;
  std::set<std::string> refused;
  // Holds what is grabbed right now: filled by successful registrations and emptied by
  // unregister_all.
  std::set<std::string> grabbed;
  // Lets a test prove that nothing was registered anew, which the contents of grabbed can't show
  // when the same combinations come back.
  int unregistrations = 0;
  std::optional<std::string> register_shortcut(std::string_view accel) override {
    const std::string a(accel);
    // Parsing is tried first, so a malformed text gives the parse error even if it is also in one
    // of the sets. The three error texts begin with the phrases that registration_failure_text
    // tells apart.
    if (!framework::parse_accelerator(a))
      return "Failed to parse accelerator " + a;
    if (held_elsewhere.contains(a))
      return "HotKey already registered: " + a;
    if (refused.contains(a))
      return "Unable to register hotkey " + a;
    grabbed.insert(a);
    return std::nullopt;
  }
  void unregister_all() override {
    ++unregistrations;
    grabbed.clear();
  }
};

// Keeps just the event names, in order of emission, so a test can check both which event came and
// how often.
struct CountingEvents final : EventSink {
  std::vector<std::string> names;
  void emit(std::string_view name, std::string, std::optional<std::string_view>) override {
    names.emplace_back(name);
  }
};

// The members are built in declaration order: timer wraps timers, and service takes the hub,
// settings, grabber and timer above it. Moving service up would hand it objects that don't exist
// yet. The tests change settings and grabber directly and then observe what the service does with
// them.
class ShortcutServiceTest : public ::testing::Test {
 protected:
  ShortcutHub hub;
  MemorySettings settings;
  FakeGrabber grabber;
  platform::ManualTimers timers;
  TimersRecordingTimer timer{timers};
  CountingEvents events;
  ShortcutService service{hub, settings, grabber, timer};
};

TEST_F(ShortcutServiceTest, InfoIsWrittenInItsMemberOrder) {
  // Refusing the lock combination puts an error text into one binding while the other stays null,
  // so one JSON text covers both forms.
  grabber.refused = {"CommandOrControl+Shift+L"};
  service.register_all();
  auto text = core::to_json_text(service.info());
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text,
            R"({"panel":{"accel":"CommandOrControl+Shift+Space","default":"CommandOrControl+)"
            R"(Shift+Space","error":null},"lock":{"accel":"CommandOrControl+Shift+L","default":)"
            R"("CommandOrControl+Shift+L","error":"系统没有接受这个组合，换一个试试"}})");
}

TEST_F(ShortcutServiceTest, RegistrationFailuresBecomeTheActionsErrors) {
  // Written straight into the settings, past the check in set, so an unparsable text reaches the
  // grabber. The first value is the panel's, the second the lock's.
  settings.accels = {"CommandOrControl+Alt+K", "Bogus+Key"};
  grabber.held_elsewhere = {"CommandOrControl+Alt+K"};
  service.register_all();
  EXPECT_EQ(hub.error(Which::kPanel), "这个组合已被其他程序占用，换一个试试");
  EXPECT_EQ(hub.error(Which::kLock), "这个组合无法识别，请重新录制");

  // A later registration that succeeds clears them.
  grabber.held_elsewhere.clear();
  // Switching the lock off removes its bad text. An empty accelerator leaves neither a grab nor an
  // error.
  settings.accels.lock = "";
  service.register_all();
  EXPECT_EQ(hub.errors(), ShortcutErrors{});
  EXPECT_EQ(grabber.grabbed, std::set<std::string>{"CommandOrControl+Alt+K"});
}

TEST_F(ShortcutServiceTest, AcceptedChangeIsNormalisedStoredAndRegistered) {
  // register_all isn't called first: an accepted change registers the shortcuts by itself.
  auto info = service.set(events, Which::kPanel, "  ctrl+shift+k ");
  ASSERT_TRUE(info.ok()) << info.error().message;
  EXPECT_EQ(info->panel.accel, "CommandOrControl+Shift+K");
  EXPECT_EQ(info->panel.default_accel, "CommandOrControl+Shift+Space");
  EXPECT_EQ(settings.saved, std::vector<std::string>{"CommandOrControl+Shift+K"});
  EXPECT_TRUE(grabber.grabbed.contains("CommandOrControl+Shift+K"));
  EXPECT_EQ(events.names, std::vector<std::string>{"shortcuts-changed"});
}

TEST_F(ShortcutServiceTest, EmptyAcceleratorSwitchesTheActionOff) {
  service.register_all();
  auto info = service.set(events, Which::kLock, "   ");
  ASSERT_TRUE(info.ok());
  // The stored text is empty, but the default is still reported.
  EXPECT_EQ(info->lock, (ShortcutBinding{"", "CommandOrControl+Shift+L", std::nullopt}));
  EXPECT_EQ(grabber.grabbed, std::set<std::string>{"CommandOrControl+Shift+Space"});
}

// Each refusal has to come before anything is saved or released. The first two cases clash with
// the other action's combination even though the modifiers are spelled in another order.
TEST_F(ShortcutServiceTest, RefusalsLeaveSettingsAndGrabsAlone) {
  service.register_all();
  struct Case {
    Which which;
    const char* accel;
    const char* message;
  };
  const Case kCases[] = {
      {Which::kPanel, "ctrl+shift+l", "和“立即锁定”用了同一个组合"},
      {Which::kLock, "Shift+Ctrl+Space", "和“呼出面板”用了同一个组合"},
      {Which::kPanel, "Ctrl+Shift+Esc", "这是系统“任务管理器”的快捷键，换一个吧"},
      {Which::kPanel, "Alt+Tab", "这是系统“切换窗口”的快捷键，换一个吧"},
      {Which::kLock, "Ctrl+F5",
       "只用 Ctrl 加一个键会占掉各程序里的常用快捷键（如 Ctrl+S、Ctrl+Space），请再加上 Shift 或 "
       "Alt"},
      {Which::kLock, "Ctrl+Shift+Nothing", "这个组合无法识别，请重新录制"},
  };
  // Taken after register_all, so the comparison below counts just what the refused changes do.
  const int unregistrations = grabber.unregistrations;
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.accel);
    auto r = service.set(events, c.which, c.accel);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), (CmdError{ErrorCode::kShortcutInvalid, c.message}));
  }
  EXPECT_TRUE(settings.saved.empty());
  EXPECT_EQ(grabber.unregistrations, unregistrations) << "no registration without a pause";
  EXPECT_EQ(events.names.size(), std::size(kCases)) << "every outcome announces the change";
}

// The clash check looks at the other action's current setting, not its default: Ctrl+Shift+L is
// the lock's default, yet the panel may take it while the lock is off.
TEST_F(ShortcutServiceTest, SameCombinationIsAllowedWhileTheOtherIsOff) {
  settings.accels.lock = "";
  auto r = service.set(events, Which::kPanel, "Ctrl+Shift+L");
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->panel.accel, "CommandOrControl+Shift+L");
}

TEST_F(ShortcutServiceTest, CombinationHeldElsewhereIsRolledBack) {
  service.register_all();
  // The rules accept this combination, so the failure shows up at registration, after the new
  // value has been saved.
  grabber.held_elsewhere = {"CommandOrControl+Alt+K"};
  auto r = service.set(events, Which::kPanel, "Ctrl+Alt+K");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            (CmdError{ErrorCode::kShortcutUnavailable, "这个组合已被其他程序占用，换一个试试"}));
  // Two saves: the new value, then the old one put back.
  EXPECT_EQ(settings.saved,
            (std::vector<std::string>{"CommandOrControl+Alt+K", "CommandOrControl+Shift+Space"}));
  EXPECT_EQ(grabber.grabbed,
            (std::set<std::string>{"CommandOrControl+Shift+Space", "CommandOrControl+Shift+L"}));
  const ShortcutInfo info = service.info();
  EXPECT_EQ(info.panel.accel, "CommandOrControl+Shift+Space");
  // The error belongs to the refused attempt and is returned to the caller; after the rollback the
  // old combination is grabbed again and has no error.
  EXPECT_EQ(info.panel.error, std::nullopt);
  // One event covers the change and its rollback together.
  EXPECT_EQ(events.names, std::vector<std::string>{"shortcuts-changed"});
}

TEST_F(ShortcutServiceTest, SaveFailureAnswersInternalAndSkipsRegistration) {
  service.register_all();
  const int unregistrations = grabber.unregistrations;
  // The save fails before registration, so the existing grabs are not touched. The event is still
  // sent.
  settings.fail_save = true;
  auto r = service.set(events, Which::kLock, "Ctrl+Alt+L");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().code, ErrorCode::kInternal);
  EXPECT_EQ(r.error().message, "保存设置失败：No space left");
  EXPECT_EQ(grabber.unregistrations, unregistrations);
  EXPECT_EQ(events.names, std::vector<std::string>{"shortcuts-changed"});
}

TEST_F(ShortcutServiceTest, PauseUnregistersAndTheTimeOutRestores) {
  service.register_all();
  service.pause(true);
  EXPECT_TRUE(grabber.grabbed.empty());
  EXPECT_TRUE(hub.paused());
  ASSERT_EQ(timers.pending(), 1u);
  // One millisecond short of the time-out the pause still holds; the next millisecond ends it.
  // This pins the limit exactly.
  timers.advance(kRecordingTimeout - std::chrono::milliseconds(1));
  EXPECT_TRUE(hub.paused());
  timers.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(hub.paused());
  // Both actions are registered again, without a call to register_all here.
  EXPECT_EQ(grabber.grabbed.size(), 2u);
}

TEST_F(ShortcutServiceTest, OnlyTheNewestPausesTimeOutRestores) {
  service.register_all();
  service.pause(true);
  timers.advance(std::chrono::seconds(10));
  service.pause(true);
  // The second pause doesn't cancel the first timer. Both stay pending, and the service has to
  // recognise the older one when it fires.
  ASSERT_EQ(timers.pending(), 2u);
  // 10 s have already passed, so this reaches the first time-out exactly; the second is due 10 s
  // later.
  timers.advance(kRecordingTimeout - std::chrono::seconds(10));
  // The first pause's time-out has run: a newer pause is in force.
  EXPECT_TRUE(hub.paused());
  EXPECT_TRUE(grabber.grabbed.empty());
  timers.advance(std::chrono::seconds(10));
  EXPECT_FALSE(hub.paused());
  EXPECT_EQ(grabber.grabbed.size(), 2u);
}

TEST_F(ShortcutServiceTest, EndedPauseLeavesItsTimeOutNothingToDo) {
  service.pause(true);
  service.pause(false);
  EXPECT_FALSE(hub.paused());
  // Nothing was registered before the pause, so both grabs come from ending it.
  EXPECT_EQ(grabber.grabbed.size(), 2u);
  // Taken after the pause has ended. The late time-out must not add another round of unregistering
  // and registering.
  const int unregistrations = grabber.unregistrations;
  timers.advance(kRecordingTimeout);
  EXPECT_EQ(timers.pending(), 0u);
  EXPECT_EQ(grabber.unregistrations, unregistrations);

  // Unpausing with no pause in force registers nothing.
  service.pause(false);
  EXPECT_EQ(grabber.unregistrations, unregistrations);
}

// A refused change normally leaves the grabs alone, but here the pause has released them. Ending
// it restores both, so a failed recording doesn't leave the user without shortcuts.
TEST_F(ShortcutServiceTest, RefusedChangeDuringAPauseEndsThePause) {
  service.pause(true);
  auto r = service.set(events, Which::kPanel, "F5");
  ASSERT_FALSE(r.ok());
  EXPECT_FALSE(hub.paused());
  EXPECT_EQ(grabber.grabbed.size(), 2u);
  EXPECT_EQ(events.names, std::vector<std::string>{"shortcuts-changed"});
}

TEST_F(ShortcutServiceTest, PressedCombinationNamesItsAction) {
  // An unparsable lock text must match no press and must not stop the panel's combination from
  // being found.
  settings.accels = {"CommandOrControl+Shift+Space", "Bogus"};
  using framework::kCtrl;
  using framework::kShift;
  EXPECT_EQ(service.action_for({kCtrl | kShift, "Space"}), Which::kPanel);
  EXPECT_EQ(service.action_for({kCtrl | kShift, "KeyL"}), std::nullopt);
  // The new setting is effective at the next lookup without register_all, so action_for reads the
  // settings on each call.
  settings.accels.lock = "CommandOrControl+Shift+L";
  EXPECT_EQ(service.action_for({kCtrl | kShift, "KeyL"}), Which::kLock);
  settings.accels.panel = "";
  EXPECT_EQ(service.action_for({kCtrl | kShift, "Space"}), std::nullopt);
}

}  // namespace
}  // namespace qm::app::shell
