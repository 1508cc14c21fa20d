// The size a window that is not resizable asks of the window manager, on a real X server: the
// one it was built with, also after the window was given another size (a window manager may
// give one, or the window may be told of one late), which it is never to take as its own.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
// Xlib defines macros (None, Bool) that clash with GoogleTest; they come last, with GDK's X11
// header, which includes Xlib.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gdk/gdkx.h>

#include <utility>

#include "qm/framework/main_thread.h"
#include "qm/framework/testing/main_loop_wait.h"
#include "qm/framework/testing/one_page.h"
#include "qm/framework/window_manager.h"

namespace qm::framework {
namespace {

using testing::NoCommands;
using testing::OnePageAssets;
using testing::wait_on_main_loop;

constexpr std::string_view kPanelPage = "<!doctype html><html><body>panel</body></html>";

using Size = std::pair<int, int>;

::Window xid_of(GtkWidget* window) {
  return GDK_WINDOW_XID(gtk_widget_get_window(window));
}

bool viewable(Display* display, ::Window xid) {
  XWindowAttributes attributes{};
  return XGetWindowAttributes(display, xid, &attributes) != 0 && attributes.map_state == IsViewable;
}

// The smallest and the largest size the window asks for, as the window manager reads them.
std::pair<Size, Size> size_limits(Display* display, ::Window xid) {
  XSizeHints hints{};
  long supplied = 0;
  if (XGetWMNormalHints(display, xid, &hints, &supplied) == 0 ||
      (hints.flags & (PMinSize | PMaxSize)) != (PMinSize | PMaxSize))
    return {};
  return {{hints.min_width, hints.min_height}, {hints.max_width, hints.max_height}};
}

gboolean count_frame(GtkWidget*, GdkFrameClock*, gpointer frames) {
  ++*static_cast<int*>(frames);
  return G_SOURCE_CONTINUE;
}

TEST(WindowSizeTest, AWindowThatIsNotResizableAsksForItsOwnSizeWhateverSizeItWasGiven) {
  ASSERT_TRUE(gtk_init_check(nullptr, nullptr)) << "no display";
  mark_main_thread();
  OnePageAssets assets(kPanelPage);
  NoCommands commands;
  WindowManager windows(assets, commands);
  WindowSpec spec;
  spec.label = "panel";
  spec.url = "index.html";
  spec.title = "Quivermarsh";
  spec.width = 380;
  spec.height = 560;
  spec.resizable = false;
  spec.decorated = false;
  spec.visible = false;
  ASSERT_EQ(windows.create(spec), std::nullopt);
  GtkWidget* window = windows.find("panel")->widget();
  windows.find("panel")->show();

  // Another client, as a window manager is, reads the window and sizes it.
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  const ::Window xid = xid_of(window);
  ASSERT_TRUE(wait_on_main_loop([&] { return viewable(other, xid); }));
  const std::pair<Size, Size> own{{380, 560}, {380, 560}};
  EXPECT_EQ(size_limits(other, xid), own) << "as shown";

  XResizeWindow(other, xid, 380, 588);
  XSync(other, False);
  GdkWindow* gdk_window = gtk_widget_get_window(window);
  ASSERT_TRUE(wait_on_main_loop([&] { return gdk_window_get_height(gdk_window) == 588; }))
      << "the window never learnt of its new size";
  // The window lays itself out again; two frames on, its requests have reached the server.
  int frames = 0;
  gtk_widget_add_tick_callback(window, count_frame, &frames, nullptr);
  gtk_widget_queue_resize(window);
  ASSERT_TRUE(wait_on_main_loop([&] { return frames >= 2; }));
  XSync(GDK_WINDOW_XDISPLAY(gdk_window), False);
  EXPECT_EQ(size_limits(other, xid), own) << "after it was given another size";
  XCloseDisplay(other);
}

}  // namespace
}  // namespace qm::framework
