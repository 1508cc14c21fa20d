// The tray and the global shortcuts of the desktop program on a private X server and session
// bus: the published item is read back with gdbus as a notification area reads it, and key
// presses come from xdotool.
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/support/memory_shortcut_settings.h"
#include "../shortcut_controller.h"
#include "../tray_controller.h"
#include "qm/app/hubs/repo_signals.h"
#include "qm/app/hubs/updater_signals.h"
#include "qm/app/updater/update_hub.h"
#include "qm/framework/testing/main_loop_wait.h"
#include "qm/framework/testing/tray_reader.h"
#include "qm/framework/tray_gtk_menu.h"
// Xlib defines macros (None, Bool) that clash with GoogleTest; it comes last.
#include <X11/Xlib.h>

namespace qm::app::desktop {
namespace {

using framework::test::tray_item_property;
using framework::test::tray_menu_layout;
using framework::testing::pump_main_loop_for;
using framework::testing::wait_on_main_loop;

// A fixed feed: the count of 2 is where the "2 个有更新" in the expected labels and tooltips comes
// from.
struct TwoRepos final : RepoTrayFeed {
  std::uint64_t update_count() override { return 2; }
  bool is_busy() override { return false; }
  void pull_all_spawn() override {}
};

// The tray's shared states: two repositories waiting, the lock state the test sets.
class DesktopTrayTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test touches GTK without a
  // display.
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
    states.manage<RepoTrayFeed>(repos);
  }

  StateRegistry states;
  TwoRepos repos;
  RecordingEventSink events;
  shell::TrayAnchor anchor;
  bool unlocked = false;
  // The lambda reads the flag each time a model is made, so a test changes the lock state by
  // assigning to unlocked. The refresher is declared last and so destroyed first, while the
  // registry and feed it reads still exist.
  shell::TrayRefresher refresher{states, [this] { return unlocked; }};
};

TEST_F(DesktopTrayTest, PublishedItemFollowsTheLockState) {
  std::vector<std::string> asked;
  // The lambdas record into asked, which is declared before the tray and so outlives it.
  // panel_visible reports a panel that exists but is hidden, so a click on the icon has to show
  // it.
  TrayHooks hooks{
      .lock_vault_now = [&] { asked.push_back("lock"); },
      .show_main_window = [&] { asked.push_back("main"); },
      .quit = [&](int) { asked.push_back("quit"); },
      .panel_visible = [] { return std::optional<bool>(false); },
      .show_panel = [&] { asked.push_back("show_panel"); },
      .hide_panel = [&] { asked.push_back("hide_panel"); },
  };
  std::unique_ptr<TrayController> tray;
  ASSERT_EQ(TrayController::create(hooks, states, events, anchor, refresher, tray), std::nullopt);
  const std::string dest = tray->bus_name();

  EXPECT_NE(tray_item_property(dest, "Title").find("'Quivermarsh'"), std::string::npos);
  EXPECT_NE(tray_item_property(dest, "ToolTip").find("'Quivermarsh'"), std::string::npos)
      << "the product name alone until the first refresh";
  EXPECT_NE(tray_item_property(dest, "IconPixmap").find("(32, 32, [byte"), std::string::npos);
  // IconPixmap holds its pixels as ARGB with the alpha byte first, so 0xff marks an opaque pixel
  // and the next three bytes are its red, green and blue.
  EXPECT_NE(tray_item_property(dest, "IconPixmap").find("0xff, 0x94, 0xa3, 0xb8"),
            std::string::npos)
      << "the slate-grey padlock";

  refresher.refresh();
  EXPECT_NE(tray_item_property(dest, "ToolTip").find("Quivermarsh · 已锁定"), std::string::npos);
  std::string layout = tray_menu_layout(dest);
  // This looks for the labels only, anywhere in the layout text; which rows are disabled while
  // locked is checked in the status icon test.
  for (const char* label : {"锁定", "立即同步", "全部 Pull（2 个有更新）", "添加文件…",
                            "打开主窗口", "Web Apps…", "设置", "关于 Quivermarsh", "退出"})
    EXPECT_NE(layout.find(label), std::string::npos) << label << " in " << layout;

  unlocked = true;
  // Assigning the flag notifies nobody; the published item changes only when refresh() pushes a
  // new model to the attached controller.
  refresher.refresh();
  EXPECT_NE(tray_item_property(dest, "ToolTip").find("Quivermarsh · 已解锁 · 2 个仓库有更新"),
            std::string::npos);
  EXPECT_NE(tray_item_property(dest, "IconPixmap").find("0xff, 0xeb, 0x64, 0x14"),
            std::string::npos)
      << "the orange padlock";
  layout = tray_menu_layout(dest);
  EXPECT_NE(layout.find("全部 Pull（2 个有更新）"), std::string::npos) << layout;

  // The coordinates travel over D-Bus to the controller's activated handler, which leaves them in
  // the anchor. Comparing the whole list also shows that no other hook ran earlier in the test.
  framework::test::tray_activate(dest, 1500, 1048);
  EXPECT_EQ(asked, std::vector<std::string>{"show_panel"});
  ASSERT_TRUE(anchor.get());
  EXPECT_EQ(anchor.get()->x, 1500);
  EXPECT_EQ(anchor.get()->y, 1048);
}

// The private bus of the test has no notification area: the GtkStatusIcon shows the icon, with
// the menu the tray model gives for each lock state.
TEST_F(DesktopTrayTest, WithoutAWatcherTheStatusIconShowsTheModelsMenu) {
  // Empty hooks are enough, because the clicks below go to a menu built separately with its own
  // recorder and never reach this controller.
  std::unique_ptr<TrayController> tray;
  ASSERT_EQ(TrayController::create({}, states, events, anchor, refresher, tray), std::nullopt);
  EXPECT_EQ(tray->backend(), framework::TrayBackend::kStatusIcon);

  // Locking disables the first four rows and leaves the others usable. "立即同步" stays disabled in
  // the unlocked case too, as the registry holds no account server.
  const struct {
    const char* name;
    bool unlocked;
    std::vector<std::string> rows;
  } kCases[] = {
      {"locked",
       false,
       {"锁定 (disabled)", "立即同步 (disabled)", "全部 Pull（2 个有更新） (disabled)",
        "添加文件… (disabled)", "---", "打开主窗口", "Web Apps…", "设置", "关于 Quivermarsh", "---",
        "退出"}},
      {"unlocked_without_an_account_server",
       true,
       {"锁定", "立即同步 (disabled)", "全部 Pull（2 个有更新）", "添加文件…", "---", "打开主窗口",
        "Web Apps…", "设置", "关于 Quivermarsh", "---", "退出"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    unlocked = c.unlocked;
    std::vector<std::string> clicked;
    // current_model() already reflects the flag set above, so no refresh() is needed to get this
    // case's rows.
    GtkWidget* menu =
        framework::build_gtk_menu(tray_menu_items(refresher.current_model().menu),
                                  [&](const std::string& id) { clicked.push_back(id); });
    EXPECT_EQ(framework::test::gtk_menu_rows(menu), c.rows);
    // "锁定" is activated in the locked case too, although its row is disabled there. The loop
    // therefore checks which id each row reports, not whether a user could click it.
    for (const char* label : {"锁定", "打开主窗口", "退出"})
      EXPECT_TRUE(framework::test::activate_gtk_menu_item(menu, label)) << label;
    EXPECT_EQ(clicked, (std::vector<std::string>{"lock", "open_main", "quit"}));
    // The menu's callback refers to clicked, which ends with this iteration, so the menu is
    // destroyed first.
    gtk_widget_destroy(menu);
  }
}

// The updater's hub with a newer release found, as the menu's update entry reads it over D-Bus:
// its label and state for each phase, and what a click on it asks for.
TEST_F(DesktopTrayTest, UpdateEntryFollowsTheUpdatersState) {
  // Each case's hub stays registered until the tray has gone.
  std::vector<std::unique_ptr<UpdateHub>> hubs;
  std::vector<std::string> asked;
  TrayHooks hooks;
  hooks.show_main_window = [&] { asked.push_back("main"); };
  hooks.panel_visible = [] { return std::optional<bool>(false); };
  std::unique_ptr<TrayController> tray;
  ASSERT_EQ(TrayController::create(hooks, states, events, anchor, refresher, tray), std::nullopt);
  const std::string dest = tray->bus_name();
  refresher.refresh();
  EXPECT_EQ(framework::test::tray_menu_entry(dest, "更新到 v99.0.0 并重启"), std::nullopt)
      << "no entry before a newer release is known";

  // An installable update starts one install and opens no window. A blocked one keeps an enabled
  // entry, but under another label, and opens the main window instead of installing. While
  // downloading the entry is disabled, so no click is sent and both results stay at zero.
  const struct {
    const char* name;
    std::optional<std::string> install_blocked;
    bool downloading;
    const char* label;
    bool enabled;
    std::vector<std::string> asked;  // by a click on an enabled entry
    int installs;
  } kCases[] = {
      {"installable", std::nullopt, false, "更新到 v99.0.0 并重启", true, {}, 1},
      {"blocked", "当前用户不能改动这个目录", false, "新版本 v99.0.0…", true, {"main"}, 0},
      {"downloading", std::nullopt, true, "正在更新到 v99.0.0…", false, {}, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // One tray and one event sink serve all three cases, so what the previous case left behind is
    // dropped first.
    asked.clear();
    (void)events.take();
    // The vector owns each hub through a pointer, so a hub keeps its address when the vector grows
    // and the references to it stay valid.
    UpdateHub& hub = *hubs.emplace_back(std::make_unique<UpdateHub>(
        UpdateHubSetup{.current = "0.5.0",
                       .disabled = std::nullopt,
                       .install_blocked = c.install_blocked,
                       .events = events,
                       .refresh_tray = [this] { refresher.refresh(); }}));
    // The hub keeps the starter beyond this iteration, so the counter is shared with it; a
    // captured reference to a local int would dangle.
    auto installs_of = std::make_shared<int>(0);
    hub.set_install_starter([installs_of] { ++*installs_of; });
    int& installs = *installs_of;
    states.manage<UpdaterTrayFeed>(hub);
    core::PendingRelease release;
    release.version = "99.0.0";
    core::AvailableUpdate update;
    update.version = "99.0.0";
    update.notes = {{"99.0.0", {}, "notes"}};
    // The installable and blocked cases never refresh by hand: their entry appears only because
    // the hub runs the refresh_tray callback it was given.
    hub.finish_check(1'000, release, update);
    if (c.downloading) {
      ASSERT_TRUE(hub.begin(UpdatePhase::kDownloading).ok());
      refresher.refresh();
    }

    const auto entry = framework::test::tray_menu_entry(dest, c.label);
    ASSERT_TRUE(entry) << framework::test::tray_menu_layout(dest);
    EXPECT_EQ(entry->enabled, c.enabled);
    if (c.enabled) {
      framework::test::tray_menu_click(dest, entry->id);
      // Either effect of the click ends the wait. Its result is not checked, since after a timeout
      // the expectations below fail by themselves.
      wait_on_main_loop([&] { return installs + asked.size() != 0; }, std::chrono::seconds(10));
    }
    EXPECT_EQ(installs, c.installs);
    EXPECT_EQ(asked, c.asked);
    bool navigated = false;
    // The payload is JSON text, so the page name carries its own quotation marks.
    for (const auto& e : events.take())
      navigated = navigated || (e.name == "navigate" && e.payload_json == "\"about\"");
    EXPECT_EQ(navigated, !c.asked.empty()) << "a blocked update opens the about page";
  }
}

using MemorySettings = qm::test::MemoryShortcutSettings;

TEST_F(DesktopTrayTest, ShortcutsArePressedAndACombinationHeldElsewhereIsRefused) {
  shell::ShortcutHub hub;
  MemorySettings settings;
  int panel = 0, lock = 0;
  ShortcutController shortcuts(
      hub, settings, {.panel_toggle = [&] { ++panel; }, .lock_vault_now = [&] { ++lock; }});
  shortcuts.service().register_all();
  EXPECT_EQ(hub.errors(), shell::ShortcutErrors{});
  pump_main_loop_for(std::chrono::milliseconds(50));
  // The call blocks until xdotool has exited, and the main loop does not run meanwhile; the press
  // is handled in the wait that follows.
  ASSERT_EQ(std::system("xdotool key ctrl+shift+l"), 0);
  wait_on_main_loop([&] { return lock != 0; }, std::chrono::seconds(10));
  // The extra time lets the key release arrive too; if it counted as a press, lock would reach 2.
  pump_main_loop_for(std::chrono::milliseconds(100));
  EXPECT_EQ(lock, 1) << "the press locks once, the release does nothing";
  EXPECT_EQ(panel, 0);

  // Another X client holds Ctrl+Alt+J.
  Display* other = XOpenDisplay(nullptr);
  // A second connection is needed because X refuses a key grab only when a different client
  // already holds the combination.
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XStringToKeysym("j")), ControlMask | Mod1Mask,
           DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  // Xlib buffers requests. Without this round trip the server might not have seen the grab yet,
  // and set() could still win the combination.
  XSync(other, False);
  RecordingEventSink events;
  auto r = shortcuts.service().set(events, shell::Which::kPanel, "Ctrl+Alt+J");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            (CmdError{ErrorCode::kShortcutUnavailable, "这个组合已被其他程序占用，换一个试试"}));
  // A refused change leaves the saved accelerator as it was and records no error in the hub. The
  // key press at the end shows that the former grab is active as well.
  EXPECT_EQ(settings.accels.panel, "CommandOrControl+Shift+Space");
  EXPECT_EQ(hub.error(shell::Which::kPanel), std::nullopt);
  XCloseDisplay(other);

  ASSERT_EQ(std::system("xdotool key ctrl+shift+space"), 0);
  wait_on_main_loop([&] { return panel != 0; }, std::chrono::seconds(10));
  EXPECT_EQ(panel, 1) << "the previous panel shortcut works again";
}

}  // namespace
}  // namespace qm::app::desktop
