#include "qm/framework/testing/status_notifier_watcher.h"

#include <gio/gio.h>

namespace qm::framework::test {
namespace {

constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
  </interface>
</node>)XML";

// The name is owned only when nobody else holds it: a queued request would never serve.
bool request_name(GDBusConnection* connection) {
  constexpr guint32 kDoNotQueue = 4;
  constexpr guint32 kPrimaryOwner = 1;
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "RequestName", g_variant_new("(su)", "org.kde.StatusNotifierWatcher", kDoNotQueue),
      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, nullptr);
  if (reply == nullptr)
    return false;
  guint32 result = 0;
  g_variant_get(reply, "(u)", &result);
  g_variant_unref(reply);
  return result == kPrimaryOwner;
}

// Waits for the bus's answer: once it has come, the name is free for every later call on the
// bus, whichever connection makes it. Closing the connection alone frees the name only when the
// bus gets round to the hang-up, which on a loaded machine can come after the next test has
// already asked whether a watcher is there.
void release_name(GDBusConnection* connection) {
  GVariant* reply = g_dbus_connection_call_sync(
      connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
      "ReleaseName", g_variant_new("(s)", "org.kde.StatusNotifierWatcher"), G_VARIANT_TYPE("(u)"),
      G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
  if (reply != nullptr)
    g_variant_unref(reply);
}

}  // namespace

StatusNotifierWatcher::StatusNotifierWatcher() {
  gchar* address = g_dbus_address_get_for_bus_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (address == nullptr)
    return;
  connection_ = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  g_free(address);
  if (connection_ == nullptr)
    return;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable kVTable = {
      +[](GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
          GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        const gchar* service = nullptr;
        g_variant_get(parameters, "(&s)", &service);
        static_cast<std::vector<std::string>*>(data)->push_back(service);
        g_dbus_method_invocation_return_value(invocation, nullptr);
      },
      nullptr,
      nullptr,
      {}};
  const guint id =
      g_dbus_connection_register_object(connection_, "/StatusNotifierWatcher", node->interfaces[0],
                                        &kVTable, &registered_, nullptr, nullptr);
  g_dbus_node_info_unref(node);
  if (id != 0 && request_name(connection_))
    registered_object_ = id;
}

StatusNotifierWatcher::~StatusNotifierWatcher() {
  if (connection_ == nullptr)
    return;
  if (registered_object_ != 0) {
    release_name(connection_);
    g_dbus_connection_unregister_object(connection_, registered_object_);
  }
  g_dbus_connection_close_sync(connection_, nullptr, nullptr);
  g_object_unref(connection_);
}

}  // namespace qm::framework::test
