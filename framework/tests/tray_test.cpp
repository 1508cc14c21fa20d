// The tray item on a private session bus, read back by the gdbus program as a notification
// area would read it; the GtkStatusIcon where no host watches the bus, and its GtkMenu.
#include "qm/framework/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

#include "qm/framework/testing/status_notifier_watcher.h"
#include "qm/framework/testing/tray_reader.h"
#include "qm/framework/testing/xembed_tray_host.h"
#include "qm/framework/tray_gtk_menu.h"

namespace qm::framework {
namespace {

using test::tray_item_property;

// Encodes a 2×2 opaque RGBA image as PNG in memory. Its red, green and blue bytes (eb, 64, 14) all
// differ, so a reader that swaps channels gives a visibly different pixel.
std::vector<std::uint8_t> tiny_png() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2);
  gdk_pixbuf_fill(pixbuf, 0xeb6414ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  // The vector has already copied the bytes; the buffer came from GLib's allocator and goes back
  // through g_free.
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

// Serves the main loop until `done` holds or the time is up.
template <typename Done>
bool pump_until(Done done, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // FALSE keeps an iteration from blocking when no event is pending; a blocking one could sleep
  // past the deadline. `done` runs before each round, so a condition may also do work there, as
  // the XEmbed tests do with host.serve().
  while (!done() && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, FALSE);
  // Asked once more, so that a condition fulfilled by the last iteration still counts. With a
  // condition that stays false the function is a plain wait of `limit` that keeps the main loop
  // served.
  return done();
}

// The two flags after the label are enabled and checked: the first child is an unchecked item, the
// second a checked one. The submenu itself has an empty id.
const MenuItem kKeyGroups{MenuItem::Kind::kSubmenu,
                          "",
                          "私钥组：工作",
                          true,
                          false,
                          {{MenuItem::Kind::kCheck, "sshgrp:", "只用公用", true, false, {}},
                           {MenuItem::Kind::kCheck, "sshgrp:g1", "工作", true, true, {}}}};

class TrayTest : public ::testing::Test {
 protected:
  // gtk_init_check reports a missing display where gtk_init would end the program; the fatal
  // assertion in SetUp then keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display"; }
};

TEST_F(TrayTest, PublishesTooltipMenuAndIconAndReportsActivation) {
  // Declared before the tray, so it outlives it: the activation callback holds a reference to this
  // vector.
  std::vector<IconRect> clicks;
  std::unique_ptr<Tray> tray;
  // No value means success. The assertion is fatal because everything below dereferences `tray`.
  ASSERT_EQ(Tray::create("quivermarsh", "Quivermarsh",
                         {.menu_clicked = [](const std::string&) {},
                          .activated = [&](IconRect r) { clicks.push_back(r); }},
                         tray),
            std::nullopt);
  tray->set_tooltip("Quivermarsh · 已锁定");
  EXPECT_TRUE(tray->set_icon_png(tiny_png()));
  // Three bytes that are no image are refused. The pixmap read further down must still show the
  // colour set just before, so a refused icon may not replace the good one.
  EXPECT_FALSE(tray->set_icon_png(std::vector<std::uint8_t>{1, 2, 3}));
  MenuItem group{MenuItem::Kind::kSubmenu,
                 "",
                 "私钥组：只用公用",
                 true,
                 false,
                 {{MenuItem::Kind::kCheck, "sshgrp:", "只用公用", true, true, {}}}};
  tray->set_menu({{MenuItem::Kind::kAction, "lock", "锁定", false, false, {}},
                  group,
                  MenuItem::separator(),
                  {MenuItem::Kind::kAction, "quit", "退出", true, false, {}}});

  // The item is addressed by its own bus name, so reading it needs no watcher.
  const std::string dest = tray->bus_name();
  const std::string tooltip = tray_item_property(dest, "ToolTip");
  EXPECT_NE(tooltip.find("Quivermarsh · 已锁定"), std::string::npos) << tooltip;
  const std::string icon = tray_item_property(dest, "IconPixmap");
  // IconPixmap holds width, height and then ARGB bytes, while the pixbuf was filled as RGBA: eb 64
  // 14 ff has to come out as ff eb 64 14.
  EXPECT_NE(icon.find("(2, 2, [byte 0xff, 0xeb, 0x64, 0x14"), std::string::npos) << icon;

  const std::string layout = test::tray_menu_layout(dest);
  // "separator" is no label but the type that the menu layout gives to the dividing entry.
  for (const char* label : {"锁定", "私钥组：只用公用", "只用公用", "退出", "separator"})
    EXPECT_NE(layout.find(label), std::string::npos) << label << " in " << layout;

  test::tray_activate(dest, 1500, 1048);
  // Nothing pumps the loop between the call and this check, so the callback has to have run by the
  // time tray_activate returns. Being fatal, it also guards clicks[0].
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].x, 1500);
  EXPECT_EQ(clicks[0].y, 1048);
}

// The private bus of the tests has no notification area until the test starts a watcher.
TEST_F(TrayTest, WithoutAWatcherAStatusIconShowsUntilOneAppears) {
  std::unique_ptr<Tray> tray;
  ASSERT_EQ(Tray::create("quivermarsh", "Quivermarsh", {}, tray), std::nullopt);
  // Checked without pumping the loop first: the backend has to be settled when create returns.
  EXPECT_EQ(tray->backend(), TrayBackend::kStatusIcon);
  // The item is on the bus all the same, kept up to date for a host that comes later.
  tray->set_tooltip("Quivermarsh · 已解锁");
  EXPECT_NE(tray_item_property(tray->bus_name(), "ToolTip").find("Quivermarsh · 已解锁"),
            std::string::npos);

  test::StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.ok());
  // Registration travels over the bus and needs the main loop, so the test waits for it before
  // comparing.
  EXPECT_TRUE(pump_until([&] { return !watcher.registered().empty(); }));
  // Comparing the whole list also catches a second registration of the same item.
  EXPECT_EQ(watcher.registered(), std::vector<std::string>{tray->bus_name()});
  EXPECT_EQ(tray->backend(), TrayBackend::kStatusNotifier);
}

TEST_F(TrayTest, WithAWatcherAtStartTheItemRegistersAndNoStatusIconShows) {
  test::StatusNotifierWatcher watcher;
  ASSERT_TRUE(watcher.ok());
  std::unique_ptr<Tray> tray;
  ASSERT_EQ(Tray::create("quivermarsh", "Quivermarsh", {}, tray), std::nullopt);
  EXPECT_EQ(tray->backend(), TrayBackend::kStatusNotifier);
  EXPECT_TRUE(pump_until([&] { return !watcher.registered().empty(); }));
  EXPECT_EQ(watcher.registered(), std::vector<std::string>{tray->bus_name()});
}

// The GtkStatusIcon docked in an XEmbed notification area, clicked with xdotool: a left click
// reports the icon's rectangle once, a right click opens the menu, whose items answer the
// keyboard.
TEST_F(TrayTest, StatusIconInAnXEmbedAreaShowsTheMenuOnARightClickAndReportsLeftClicks) {
  // The first icon docks at the left end of the bar and is made 24 pixels square, so it covers x
  // 1500 to 1523 and y 1040 to 1063. The click at 1510, 1050 lands 10 pixels inside it in both
  // directions.
  test::XEmbedTrayHost host(1500, 1040);
  ASSERT_TRUE(host.ok());
  std::vector<IconRect> clicks;
  std::vector<std::string> chosen;
  std::unique_ptr<Tray> tray;
  ASSERT_EQ(Tray::create("quivermarsh", "Quivermarsh",
                         {.menu_clicked = [&](const std::string& id) { chosen.push_back(id); },
                          .activated = [&](IconRect r) { clicks.push_back(r); }},
                         tray),
            std::nullopt);
  ASSERT_EQ(tray->backend(), TrayBackend::kStatusIcon);
  ASSERT_TRUE(tray->set_icon_png(tiny_png()));
  tray->set_menu({{MenuItem::Kind::kAction, "lock", "锁定", false, false, {}},
                  {MenuItem::Kind::kAction, "open_main", "打开主窗口", true, false, {}}});
  // The host has its own X connection, which GTK's main loop does not read. Calling serve() in the
  // condition alternates the two sides: the icon asks to dock, the host reparents and maps it, and
  // the count becomes 1 once the map event arrives.
  ASSERT_TRUE(pump_until([&] { return host.serve() == 1; })) << "the icon never asked to dock";
  // Gives the icon time to handle its new parent and size before the pointer goes there.
  pump_until([] { return false; }, std::chrono::milliseconds(300));

  // The main loop stands still while xdotool runs; the click waits in the X queue until the next
  // pump.
  ASSERT_EQ(std::system("xdotool mousemove 1510 1050 click 1"), 0);
  ASSERT_TRUE(pump_until([&] { return !clicks.empty(); }));
  // Goes on serving the loop after the first report, so that a second one for the same click would
  // have time to show up.
  pump_until([] { return false; }, std::chrono::milliseconds(200));
  ASSERT_EQ(clicks.size(), 1u) << "a press and its release are one click";
  EXPECT_EQ(clicks[0].x, 1500);
  EXPECT_EQ(clicks[0].y, 1040);
  // The size is the one the icon has settled on so far; the host gives it up to 24 pixels.
  EXPECT_GT(clicks[0].width, 0);
  EXPECT_LE(clicks[0].width, 24);
  EXPECT_GT(clicks[0].height, 0);
  EXPECT_LE(clicks[0].height, 24);

  // The pointer has not moved since the left click and is still over the icon.
  ASSERT_EQ(std::system("xdotool click 3"), 0);
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  // The disabled "锁定" is passed over.
  ASSERT_EQ(std::system("xdotool key Down Return"), 0);
  EXPECT_TRUE(pump_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<std::string>{"open_main"});
  EXPECT_EQ(clicks.size(), 1u) << "a right click is no activation";
}

// A panel that quits takes its host with it: the GtkStatusIcon comes back with the icon and
// the menu the item had, and docks in the XEmbed area that is left.
TEST_F(TrayTest, WhenTheWatcherLeavesTheStatusIconComesBackWithTheMenu) {
  // Held by pointer so that the test can end the watcher halfway through.
  auto watcher = std::make_unique<test::StatusNotifierWatcher>();
  ASSERT_TRUE(watcher->ok());
  test::XEmbedTrayHost host(1500, 1040);
  ASSERT_TRUE(host.ok());
  std::vector<std::string> chosen;
  std::unique_ptr<Tray> tray;
  ASSERT_EQ(Tray::create("quivermarsh", "Quivermarsh",
                         {.menu_clicked = [&](const std::string& id) { chosen.push_back(id); },
                          .activated = [](IconRect) {}},
                         tray),
            std::nullopt);
  // Icon and menu are set only here, while the watcher is present. The choice made at the end
  // therefore shows that the menu was carried over to the status icon.
  ASSERT_TRUE(tray->set_icon_png(tiny_png()));
  tray->set_menu({{MenuItem::Kind::kAction, "lock", "锁定", false, false, {}},
                  {MenuItem::Kind::kAction, "open_main", "打开主窗口", true, false, {}}});
  ASSERT_TRUE(pump_until([&] { return !watcher->registered().empty(); }));
  ASSERT_EQ(tray->backend(), TrayBackend::kStatusNotifier);

  watcher.reset();
  // The tray learns of the watcher's departure through the main loop, so the change of backend has
  // to be waited for.
  ASSERT_TRUE(pump_until([&] { return tray->backend() == TrayBackend::kStatusIcon; }));
  ASSERT_TRUE(pump_until([&] { return host.serve() == 1; })) << "the icon never asked to dock";
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  // No earlier click has placed the pointer in this test, so it is moved onto the icon first.
  ASSERT_EQ(std::system("xdotool mousemove 1510 1050 click 3"), 0);
  pump_until([] { return false; }, std::chrono::milliseconds(300));
  ASSERT_EQ(std::system("xdotool key Down Return"), 0);
  EXPECT_TRUE(pump_until([&] { return !chosen.empty(); }));
  EXPECT_EQ(chosen, std::vector<std::string>{"open_main"});
}

TEST_F(TrayTest, GtkMenuHoldsTheItemsInOrderAndReportsClicksById) {
  std::vector<std::string> clicked;
  GtkWidget* menu =
      build_gtk_menu({{MenuItem::Kind::kAction, "update", "更新到 v2.0.0 并重启", true, false, {}},
                      MenuItem::separator(),
                      {MenuItem::Kind::kAction, "lock", "锁定", false, false, {}},
                      {MenuItem::Kind::kAction, "pull_all", "全部 Pull_1", true, false, {}},
                      kKeyGroups,
                      {MenuItem::Kind::kAction, "quit", "退出", true, false, {}}},
                     [&](const std::string& id) { clicked.push_back(id); });
  // In these rows "---" is a separator, " >" marks a submenu, its children are indented by two
  // spaces, and "[ ]" or "[x]" gives a check item's state.
  EXPECT_EQ(test::gtk_menu_rows(menu), (std::vector<std::string>{
                                           "更新到 v2.0.0 并重启",
                                           "---",
                                           "锁定 (disabled)",
                                           "全部 Pull_1",
                                           "私钥组：工作 >",
                                           "  [ ] 只用公用",
                                           "  [x] 工作",
                                           "退出",
                                       }))
      << "labels are literal: an underscore is no mnemonic";
  EXPECT_TRUE(clicked.empty()) << "setting a check item's state is no click";

  // The three labels cover a top-level action, a check item inside the submenu and the submenu
  // itself. Each activation must succeed, yet the last adds nothing to `clicked`.
  for (const char* label : {"退出", "只用公用", "私钥组：工作"}) {
    SCOPED_TRACE(label);
    EXPECT_TRUE(test::activate_gtk_menu_item(menu, label));
  }
  EXPECT_EQ(clicked, (std::vector<std::string>{"quit", "sshgrp:"}))
      << "a submenu has no id of its own";
  gtk_widget_destroy(menu);
}

}  // namespace
}  // namespace qm::framework
