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

#include "../shortcut_controller.h"
#include "../tray_controller.h"
#include "qm/app/shell/tray_feeds.h"
// Xlib defines macros (None, Bool) that clash with GoogleTest; it comes last.
#include <X11/Xlib.h>

namespace qm::app::desktop {
namespace {

void pump_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end)
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
}

// Runs a program to completion while the main loop keeps serving our bus objects.
std::string run_while_serving(const std::vector<std::string>& argv) {
  std::vector<const gchar*> args;
  for (const auto& a : argv)
    args.push_back(a.c_str());
  args.push_back(nullptr);
  GSubprocess* p = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (p == nullptr)
    return "spawn failed";
  struct Done {
    bool done = false;
    std::string out;
  } done;
  g_subprocess_communicate_utf8_async(
      p, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<Done*>(data);
        gchar* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr);
        d->out = out != nullptr ? out : "";
        g_free(out);
        d->done = true;
      },
      &done);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done.done && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  g_object_unref(p);
  return done.out;
}

std::string item_property(const std::string& dest, const char* name) {
  return run_while_serving(
      {"gdbus", "call", "--session", "--dest", dest, "--object-path", "/StatusNotifierItem",
       "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name});
}

std::string menu_layout(const std::string& dest) {
  return run_while_serving({"gdbus", "call", "--session", "--dest", dest, "--object-path",
                            "/MenuBar", "--method", "com.canonical.dbusmenu.GetLayout", "--", "0",
                            "-1", "@as []"});
}

struct TwoRepos final : shell::RepoTrayFeed {
  std::uint64_t update_count() override { return 2; }
  bool is_busy() override { return false; }
  void pull_all_spawn() override {}
};

class DesktopTrayTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_F(DesktopTrayTest, PublishedItemFollowsTheLockState) {
  StateRegistry states;
  TwoRepos repos;
  states.manage<shell::RepoTrayFeed>(repos);
  RecordingEventSink events;
  shell::TrayAnchor anchor;
  bool unlocked = false;
  shell::TrayRefresher refresher(states, [&] { return unlocked; });
  std::vector<std::string> asked;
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

  EXPECT_NE(item_property(dest, "Title").find("'Quivermarsh'"), std::string::npos);
  EXPECT_NE(item_property(dest, "ToolTip").find("'Quivermarsh'"), std::string::npos)
      << "the product name alone until the first refresh";
  EXPECT_NE(item_property(dest, "IconPixmap").find("(32, 32, [byte"), std::string::npos);
  EXPECT_NE(item_property(dest, "IconPixmap").find("0xff, 0x94, 0xa3, 0xb8"), std::string::npos)
      << "the slate-grey padlock";

  refresher.refresh();
  EXPECT_NE(item_property(dest, "ToolTip").find("Quivermarsh · 已锁定"), std::string::npos);
  std::string layout = menu_layout(dest);
  for (const char* label : {"锁定", "立即同步", "全部 Pull（2 个有更新）", "添加文件…",
                            "打开主窗口", "Web Apps…", "设置", "关于 Quivermarsh", "退出"})
    EXPECT_NE(layout.find(label), std::string::npos) << label << " in " << layout;

  unlocked = true;
  refresher.refresh();
  EXPECT_NE(item_property(dest, "ToolTip").find("Quivermarsh · 已解锁 · 2 个仓库有更新"),
            std::string::npos);
  EXPECT_NE(item_property(dest, "IconPixmap").find("0xff, 0xeb, 0x64, 0x14"), std::string::npos)
      << "the orange padlock";
  layout = menu_layout(dest);
  EXPECT_NE(layout.find("全部 Pull（2 个有更新）"), std::string::npos) << layout;

  run_while_serving({"gdbus", "call", "--session", "--dest", dest, "--object-path",
                     "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate",
                     "1500", "1048"});
  EXPECT_EQ(asked, std::vector<std::string>{"show_panel"});
  ASSERT_TRUE(anchor.get());
  EXPECT_EQ(anchor.get()->x, 1500);
  EXPECT_EQ(anchor.get()->y, 1048);
}

struct MemorySettings final : shell::ShortcutSettings {
  shell::ShortcutAccels accels{"CommandOrControl+Shift+Space", "CommandOrControl+Shift+L"};
  shell::ShortcutAccels accelerators() override { return accels; }
  Result<void, CmdError> store(Which which, std::string accel) override {
    (which == Which::kPanel ? accels.panel : accels.lock) = std::move(accel);
    return {};
  }
};

TEST_F(DesktopTrayTest, ShortcutsArePressedAndACombinationHeldElsewhereIsRefused) {
  shell::ShortcutHub hub;
  MemorySettings settings;
  int panel = 0, lock = 0;
  ShortcutController shortcuts(
      hub, settings, {.panel_toggle = [&] { ++panel; }, .lock_vault_now = [&] { ++lock; }});
  shortcuts.service().register_all();
  EXPECT_EQ(hub.errors(), shell::ShortcutErrors{});
  pump_for(std::chrono::milliseconds(50));
  ASSERT_EQ(std::system("xdotool key ctrl+shift+l"), 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (lock == 0 && std::chrono::steady_clock::now() < deadline)
    pump_for(std::chrono::milliseconds(20));
  pump_for(std::chrono::milliseconds(100));
  EXPECT_EQ(lock, 1) << "the press locks once, the release does nothing";
  EXPECT_EQ(panel, 0);

  // Another X client holds Ctrl+Alt+J.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  XGrabKey(other, XKeysymToKeycode(other, XStringToKeysym("j")), ControlMask | Mod1Mask,
           DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
  XSync(other, False);
  RecordingEventSink events;
  auto r = shortcuts.service().set(events, Which::kPanel, "Ctrl+Alt+J");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(),
            (CmdError{ErrorCode::kShortcutUnavailable, "这个组合已被其他程序占用，换一个试试"}));
  EXPECT_EQ(settings.accels.panel, "CommandOrControl+Shift+Space");
  EXPECT_EQ(hub.error(Which::kPanel), std::nullopt);
  XCloseDisplay(other);

  ASSERT_EQ(std::system("xdotool key ctrl+shift+space"), 0);
  const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (panel == 0 && std::chrono::steady_clock::now() < again)
    pump_for(std::chrono::milliseconds(20));
  EXPECT_EQ(panel, 1) << "the previous panel shortcut works again";
}

}  // namespace
}  // namespace qm::app::desktop
