// The tray item on a private session bus, read back by the gdbus program as a notification
// area would read it.
#include "qm/framework/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace qm::framework {
namespace {

// Runs a program to completion while the main loop keeps serving our bus objects.
std::string run_while_serving(const std::vector<std::string>& argv) {
  std::vector<const gchar*> args;
  for (const auto& a : argv)
    args.push_back(a.c_str());
  args.push_back(nullptr);
  GError* error = nullptr;
  GSubprocess* p = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, &error);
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

std::vector<std::uint8_t> tiny_png() {
  GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, 2, 2);
  gdk_pixbuf_fill(pixbuf, 0xeb6414ff);
  gchar* buffer = nullptr;
  gsize size = 0;
  gdk_pixbuf_save_to_buffer(pixbuf, &buffer, &size, "png", nullptr, nullptr);
  std::vector<std::uint8_t> out(buffer, buffer + size);
  g_free(buffer);
  g_object_unref(pixbuf);
  return out;
}

TEST(TrayTest, PublishesTooltipMenuAndIconAndReportsActivation) {
  std::vector<IconRect> clicks;
  std::unique_ptr<Tray> tray;
  ASSERT_EQ(Tray::create("quivermarsh", "Quivermarsh",
                         {.menu_clicked = [](const std::string&) {},
                          .activated = [&](IconRect r) { clicks.push_back(r); }},
                         tray),
            std::nullopt);
  tray->set_tooltip("Quivermarsh · 已锁定");
  EXPECT_TRUE(tray->set_icon_png(tiny_png()));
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

  const std::string dest = tray->bus_name();
  const std::string tooltip = run_while_serving(
      {"gdbus", "call", "--session", "--dest", dest, "--object-path", "/StatusNotifierItem",
       "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", "ToolTip"});
  EXPECT_NE(tooltip.find("Quivermarsh · 已锁定"), std::string::npos) << tooltip;
  const std::string icon =
      run_while_serving({"gdbus", "call", "--session", "--dest", dest, "--object-path",
                         "/StatusNotifierItem", "--method", "org.freedesktop.DBus.Properties.Get",
                         "org.kde.StatusNotifierItem", "IconPixmap"});
  EXPECT_NE(icon.find("(2, 2, [byte 0xff, 0xeb, 0x64, 0x14"), std::string::npos) << icon;

  const std::string layout = run_while_serving(
      {"gdbus", "call", "--session", "--dest", dest, "--object-path", "/MenuBar", "--method",
       "com.canonical.dbusmenu.GetLayout", "--", "0", "-1", "@as []"});
  for (const char* label : {"锁定", "私钥组：只用公用", "只用公用", "退出", "separator"})
    EXPECT_NE(layout.find(label), std::string::npos) << label << " in " << layout;

  run_while_serving({"gdbus", "call", "--session", "--dest", dest, "--object-path",
                     "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate",
                     "1500", "1048"});
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0].x, 1500);
  EXPECT_EQ(clicks[0].y, 1048);
}

}  // namespace
}  // namespace qm::framework
