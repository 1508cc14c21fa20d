// The half of the notification test that runs inside a private D-Bus session: starts the
// notification-daemon mock of python3-dbusmock, shows notices through the libnotify notifier and
// prints, one line each, the summary and body the mock received ("<summary>\t<body>").
//
// Usage: qm_notifier_probe <python3> <capabilities, space separated>
//        qm_notifier_probe unreachable
#include <gio/gio.h>
#include <signal.h>
#include <sys/wait.h>

#include <iostream>
#include <string>

#include "qm/platform/notifier.h"

namespace {

constexpr const char* kName = "org.freedesktop.Notifications";

bool name_owned(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", kName), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr,
      nullptr);
  if (reply == nullptr)
    return false;
  gboolean owned = FALSE;
  g_variant_get(reply, "(b)", &owned);
  g_variant_unref(reply);
  return owned != FALSE;
}

void print_calls(GDBusConnection* bus) {
  GVariant* reply = g_dbus_connection_call_sync(
      bus, kName, "/org/freedesktop/Notifications", "org.freedesktop.DBus.Mock", "GetCalls",
      nullptr, G_VARIANT_TYPE("(a(tsav))"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply == nullptr) {
    std::cout << "no calls\n";
    return;
  }
  GVariant* calls = g_variant_get_child_value(reply, 0);
  for (gsize i = 0; i < g_variant_n_children(calls); ++i) {
    guint64 when = 0;
    const char* method = nullptr;
    GVariant* args = nullptr;
    g_variant_get_child(calls, i, "(t&s@av)", &when, &method, &args);
    if (g_strcmp0(method, "Notify") == 0 && g_variant_n_children(args) >= 5) {
      GVariant* summary = g_variant_get_variant(g_variant_get_child_value(args, 3));
      GVariant* body = g_variant_get_variant(g_variant_get_child_value(args, 4));
      std::cout << g_variant_get_string(summary, nullptr) << '\t'
                << g_variant_get_string(body, nullptr) << '\n';
    }
    g_variant_unref(args);
  }
  g_variant_unref(calls);
  g_variant_unref(reply);
}

}  // namespace

int main(int argc, char** argv) {
  qm::platform::LibnotifyNotifier notifier;
  if (argc == 2 && std::string(argv[1]) == "unreachable") {
    const auto shown = notifier.show("t", "b");
    std::cout << (shown.ok() ? std::string("shown") : "failed: " + shown.error().log_text())
              << '\n';
    return 0;
  }
  if (argc != 3)
    return 2;
  const std::string parameters = std::string(R"({"capabilities": ")") + argv[2] + "\"}";
  const char* mock[] = {
      argv[1], "-m", "dbusmock", "--template", "notification_daemon", "-p", parameters.c_str(),
      nullptr};
  GPid pid = 0;
  if (!g_spawn_async(nullptr, const_cast<char**>(mock), nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_SEARCH_PATH | G_SPAWN_DO_NOT_REAP_CHILD |
                                              G_SPAWN_STDOUT_TO_DEV_NULL),
                     nullptr, nullptr, &pid, nullptr)) {
    std::cout << "mock did not start\n";
    return 1;
  }
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // The mock owns its name once it is ready; the session ends with the test, so no time limit
  // is needed here beyond the test's own.
  while (bus != nullptr && !name_owned(bus)) {
    if (waitpid(pid, nullptr, WNOHANG) == pid) {
      std::cout << "mock ended\n";
      return 1;
    }
    g_usleep(20'000);
  }

  for (const auto& [title, body] : {std::pair{"Claude Max 余量不足", "5 小时额度剩 8%，14:30 重置"},
                                    std::pair{"A & B 即将续费", "今天续费，<¥20> & more"}}) {
    if (const auto shown = notifier.show(title, body); !shown.ok())
      std::cout << "failed: " << shown.error().log_text() << '\n';
  }
  print_calls(bus);
  kill(pid, SIGTERM);
  return 0;
}
