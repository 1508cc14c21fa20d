/*
 * Finds out whether the desktop session is locked and how long it has been idle, by asking several
 * D-Bus services and, for idle time, the X screen saver extension. Each helper returns nothing
 * when its source gives no usable answer, and the public methods then move on to the next source.
 */
#include "qm/framework/session_probe.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>
#include <gio/gio.h>

#include <optional>

namespace qm::framework {
namespace {

// Applies per method call, so session_locked, with up to three calls, can spend about 1.5 seconds
// waiting for replies.
constexpr int kTimeoutMs = 500;

// Returns a reply the caller must unref, or null on failure. A reply of a type other than
// reply_type also counts as failure, so callers can unpack without checking it.
GVariant* call(GBusType bus_type, const char* name, const char* path, const char* iface,
               const char* method, GVariant* args, const char* reply_type) {
  GDBusConnection* bus = g_bus_get_sync(bus_type, nullptr, nullptr);
  if (bus == nullptr) {
    // args arrives as a floating reference that the call would have consumed; here it must be sunk
    // and released by hand.
    if (args != nullptr)
      g_variant_unref(g_variant_ref_sink(args));
    return nullptr;
  }
  GVariant* reply =
      g_dbus_connection_call_sync(bus, name, path, iface, method, args, G_VARIANT_TYPE(reply_type),
                                  G_DBUS_CALL_FLAGS_NONE, kTimeoutMs, nullptr, nullptr);
  g_object_unref(bus);
  return reply;
}

std::optional<bool> logind_bool(const char* property) {
  GVariant* reply =
      call(G_BUS_TYPE_SYSTEM, "org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
           "org.freedesktop.DBus.Properties", "Get",
           g_variant_new("(ss)", "org.freedesktop.login1.Session", property), "(v)");
  if (reply == nullptr)
    return std::nullopt;
  // Get wraps the property in a variant, and unpacking it takes a new reference, so inner and
  // reply are both released.
  GVariant* inner = nullptr;
  g_variant_get(reply, "(v)", &inner);
  std::optional<bool> out;
  if (g_variant_is_of_type(inner, G_VARIANT_TYPE_BOOLEAN))
    out = g_variant_get_boolean(inner);
  g_variant_unref(inner);
  g_variant_unref(reply);
  return out;
}

std::optional<std::chrono::milliseconds> mutter_idle() {
  GVariant* reply =
      call(G_BUS_TYPE_SESSION, "org.gnome.Mutter.IdleMonitor", "/org/gnome/Mutter/IdleMonitor/Core",
           "org.gnome.Mutter.IdleMonitor", "GetIdletime", nullptr, "(t)");
  if (reply == nullptr)
    return std::nullopt;
  guint64 ms = 0;
  g_variant_get(reply, "(t)", &ms);
  g_variant_unref(reply);
  return std::chrono::milliseconds(ms);
}

std::optional<std::chrono::milliseconds> screensaver_idle() {
  GVariant* reply =
      call(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
           "org.freedesktop.ScreenSaver", "GetSessionIdleTime", nullptr, "(u)");
  if (reply == nullptr)
    return std::nullopt;
  guint32 ms = 0;
  g_variant_get(reply, "(u)", &ms);
  g_variant_unref(reply);
  return std::chrono::milliseconds(ms);
}

// Opens a connection of its own for each query and closes it again, independent of GDK's display.
std::optional<std::chrono::milliseconds> x_idle() {
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr)
    return std::nullopt;
  std::optional<std::chrono::milliseconds> out;
  int event_base = 0, error_base = 0;
  if (XScreenSaverQueryExtension(display, &event_base, &error_base)) {
    XScreenSaverInfo* info = XScreenSaverAllocInfo();
    if (info != nullptr && XScreenSaverQueryInfo(display, DefaultRootWindow(display), info))
      out = std::chrono::milliseconds(info->idle);
    XFree(info);
  }
  XCloseDisplay(display);
  return out;
}

}  // namespace

bool SessionProbe::session_locked() {
  // Only a true hint settles it. False or no answer moves on to the other sources, since a screen
  // locker need not set the hint.
  if (auto locked = logind_bool("LockedHint"); locked && *locked)
    return true;
  // A session that is not in the foreground, such as after switching to another user, counts as
  // locked.
  if (auto active = logind_bool("Active"); active && !*active)
    return true;
  GVariant* reply =
      call(G_BUS_TYPE_SESSION, "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
           "org.freedesktop.ScreenSaver", "GetActive", nullptr, "(b)");
  // No answer from the screen saver counts as not locked.
  if (reply == nullptr)
    return false;
  gboolean active = FALSE;
  g_variant_get(reply, "(b)", &active);
  g_variant_unref(reply);
  return active != FALSE;
}

std::chrono::milliseconds SessionProbe::idle_time() {
  if (auto t = mutter_idle())
    return *t;
  if (auto t = screensaver_idle())
    return *t;
  if (auto t = x_idle())
    return *t;
  // Zero also stands for no source having answered, so the user then appears active.
  return std::chrono::milliseconds(0);
}

}  // namespace qm::framework
