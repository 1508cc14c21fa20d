/*
 * Shows the program's tray icon through one of two backends. The main one exports a
 * StatusNotifierItem object and a dbusmenu on the session bus and registers them with the watcher;
 * the other, StatusIconTray, stands in while no watcher owns its name. Tray::create sets this up,
 * and from then on the name watch switches between them from the main loop. Icon, tooltip and menu
 * are kept in Impl, so that a fallback started later shows the current state.
 */
#include "qm/framework/tray.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gio.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include "tray_status_icon.h"

namespace qm::framework {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
// Used both for the Menu property and for the dbusmenu server; the two must agree or a host would
// look for the menu at a path where nothing is exported.
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks incoming calls and property reads against this description, so a new property needs
// an entry here as well as a branch in get_property.
constexpr const char* kIntrospection = R"XML(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewTitle"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)XML";

}  // namespace

// The address of this struct is handed to GDBus, to the name watch and to menu items as user data,
// so it must stay put; Tray holds it by unique_ptr for its whole life.
struct Tray::Impl {
  std::string id;
  std::string title;
  std::string tooltip;
  Handlers handlers;
  std::string bus_name;
  GDBusConnection* bus = nullptr;
  GDBusNodeInfo* node = nullptr;
  // These three ids are zero until the matching registration has happened, which is how the
  // destructor knows what to undo.
  guint object_id = 0;
  guint name_id = 0;
  guint watcher_id = 0;
  DbusmenuServer* menu_server = nullptr;
  // Shows the icon while no StatusNotifierItem host watches the bus.
  std::unique_ptr<StatusIconTray> fallback;
  // Icon in the notification area's pixel format: ARGB32 in network byte order.
  int icon_width = 0, icon_height = 0;
  // Four bytes for each pixel, rows without padding; empty until an icon has been set.
  std::vector<std::uint8_t> icon_argb;
  // What a fallback made later starts from.
  GdkPixbuf* icon = nullptr;
  std::vector<MenuItem> menu;

  // Replays the stored state into a new status icon. It can run before any icon was set, hence the
  // check; tooltip and menu always have a value, even if an empty one.
  void start_fallback() {
    fallback = std::make_unique<StatusIconTray>(id, title, handlers);
    if (icon != nullptr)
      fallback->set_icon(icon);
    fallback->set_tooltip(tooltip);
    fallback->set_menu(menu);
  }

  // Returns a floating variant that the caller consumes, either as a property reply or inside the
  // tooltip tuple. Without an icon it is an empty array, which still has the type the interface
  // promises.
  GVariant* pixmap() const {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a(iiay)"));
    if (!icon_argb.empty()) {
      // The bytes are copied into the variant, so a later set_icon_png may replace icon_argb while
      // a reply is still on its way.
      GVariant* bytes =
          g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, icon_argb.data(), icon_argb.size(), 1);
      g_variant_builder_add(&builder, "(ii@ay)", icon_width, icon_height, bytes);
    }
    return g_variant_builder_end(&builder);
  }

  static GVariant* get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                                const gchar* name, GError**, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    const std::string p = name;
    if (p == "Category")
      return g_variant_new_string("ApplicationStatus");
    if (p == "Id")
      return g_variant_new_string(self->id.c_str());
    if (p == "Title")
      return g_variant_new_string(self->title.c_str());
    if (p == "Status")
      return g_variant_new_string("Active");
    if (p == "IconName")
      return g_variant_new_string("");
    if (p == "IconPixmap")
      return self->pixmap();
    // False tells the host that the item has an action of its own, so a plain click should call
    // Activate instead of opening the menu.
    if (p == "ItemIsMenu")
      return g_variant_new_boolean(FALSE);
    if (p == "Menu")
      return g_variant_new_object_path(kMenuPath);
    if (p == "ToolTip") {
      return g_variant_new("(s@a(iiay)ss)", "", self->pixmap(), self->title.c_str(),
                           self->tooltip.c_str());
    }
    return nullptr;
  }

  static void call_method(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* method, GVariant* parameters,
                          GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    if (g_strcmp0(method, "Activate") == 0 && self->handlers.activated) {
      gint32 x = 0, y = 0;
      g_variant_get(parameters, "(ii)", &x, &y);
      // The reply goes out before the handler runs, so the host is not kept waiting while the
      // program reacts to the click.
      g_dbus_method_invocation_return_value(invocation, nullptr);
      // Only a point is known, not the icon's extent: a click at 10, 20 becomes a rectangle at 10,
      // 20 of zero width and height.
      self->handlers.activated(IconRect{static_cast<double>(x), static_cast<double>(y), 0, 0});
      return;
    }
    // The menu opens through dbusmenu; other gestures do nothing.
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  // Broadcasts a signal without arguments, so it suits NewIcon and NewToolTip but not NewStatus,
  // which is declared with one. The signal carries no value; a host reads the property again,
  // which is why callers update Impl first. Without a bus it does nothing.
  void emit(const char* signal) {
    if (bus == nullptr)
      return;
    g_dbus_connection_emit_signal(bus, nullptr, kItemPath, kItemInterface, signal, nullptr,
                                  nullptr);
  }

  static void register_with_watcher(GDBusConnection* bus, const gchar*, const gchar*,
                                    gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The watcher tracks our bus name; a failure only means nobody shows the icon yet.
    g_dbus_connection_call(bus, kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem",
                           g_variant_new("(s)", self->bus_name.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
    // A host that starts after the program (a panel late at login) takes over from the
    // GtkStatusIcon, which would otherwise show a second icon in a panel that hosts both.
    self->fallback.reset();
  }

  // A host that goes away (a panel that quits or restarts) leaves no icon; the GtkStatusIcon
  // shows it again until a host is back.
  static void watcher_vanished(GDBusConnection*, const gchar*, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The watch also reports a vanished name right after it starts if nobody owns it. By then
    // create may already have started the fallback, and this check keeps it from being built a
    // second time.
    if (!self->fallback)
      self->start_fallback();
  }

  // Asked once at start: the watch below reports a watcher only later, from the main loop.
  bool watcher_present() const {
    // Blocks for at most 2000 ms. An error or timeout counts as no watcher, which costs little:
    // the fallback appears, and register_with_watcher removes it once the watch finds an owner.
    GVariant* reply = g_dbus_connection_call_sync(
        bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
        "NameHasOwner", g_variant_new("(s)", kWatcherName), G_VARIANT_TYPE("(b)"),
        G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply == nullptr)
      return false;
    gboolean owned = FALSE;
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
    return owned;
  }

  static void item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
    auto* self = static_cast<Impl*>(data);
    // The id is a copy owned by the item itself, so it does not depend on the MenuItem list the
    // menu was built from.
    const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qm-id"));
    if (id != nullptr && self->handlers.menu_clicked)
      self->handlers.menu_clicked(id);
  }

  // Builds one entry and, through recursion, everything below a submenu. Entries without an id get
  // no handler, so a click on them is not reported.
  DbusmenuMenuitem* build_item(const MenuItem& m) {
    DbusmenuMenuitem* item = dbusmenu_menuitem_new();
    switch (m.kind) {
      case MenuItem::Kind::kSeparator:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
        // Leaves early because a separator needs no label, enabled state or id.
        return item;
      case MenuItem::Kind::kCheck:
        dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_TOGGLE_TYPE,
                                       DBUSMENU_MENUITEM_TOGGLE_CHECK);
        // The mark reflects the given MenuItem; item_activated only reports the click, so a
        // changed mark reaches the host with the next set_menu.
        dbusmenu_menuitem_property_set_int(item, DBUSMENU_MENUITEM_PROP_TOGGLE_STATE,
                                           m.checked ? DBUSMENU_MENUITEM_TOGGLE_STATE_CHECKED
                                                     : DBUSMENU_MENUITEM_TOGGLE_STATE_UNCHECKED);
        break;
      case MenuItem::Kind::kSubmenu:
        for (const MenuItem& child : m.children)
          dbusmenu_menuitem_child_append(item, build_item(child));
        break;
      case MenuItem::Kind::kAction:
        break;
    }
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, m.text.c_str());
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, m.enabled);
    if (!m.id.empty()) {
      g_object_set_data_full(G_OBJECT(item), "qm-id", g_strdup(m.id.c_str()), g_free);
      g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(item_activated),
                       this);
    }
    return item;
  }
};

Tray::Tray() : impl_(std::make_unique<Impl>()) {}

// Stops the callbacks first, since the watch and the exported object both point at Impl, and
// releases the bus only after the object has been unregistered from it. It also runs when create
// gives up halfway, so each step checks whether it has anything to undo.
Tray::~Tray() {
  if (impl_->watcher_id != 0)
    g_bus_unwatch_name(impl_->watcher_id);
  if (impl_->name_id != 0)
    g_bus_unown_name(impl_->name_id);
  if (impl_->object_id != 0)
    g_dbus_connection_unregister_object(impl_->bus, impl_->object_id);
  if (impl_->menu_server != nullptr)
    g_object_unref(impl_->menu_server);
  if (impl_->node != nullptr)
    g_dbus_node_info_unref(impl_->node);
  if (impl_->bus != nullptr)
    g_object_unref(impl_->bus);
  if (impl_->icon != nullptr)
    g_object_unref(impl_->icon);
}

// Returns nothing on success and an error text on failure, in which case out is left untouched. A
// missing session bus counts as success, because the fallback can work without one.
std::optional<std::string> Tray::create(std::string id, std::string title, Handlers handlers,
                                        std::unique_ptr<Tray>& out) {
  std::unique_ptr<Tray> tray(new Tray());
  Impl& t = *tray->impl_;
  t.id = std::move(id);
  t.title = std::move(title);
  t.tooltip = t.title;
  t.handlers = std::move(handlers);
  GError* error = nullptr;
  t.bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (t.bus == nullptr) {
    // Without a session bus only an XEmbed notification area can show the icon.
    g_clear_error(&error);
    t.start_fallback();
    out = std::move(tray);
    return std::nullopt;
  }
  t.node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
  static const GDBusInterfaceVTable kVTable = {Impl::call_method, Impl::get_property, nullptr, {}};
  t.object_id = g_dbus_connection_register_object(t.bus, kItemPath, t.node->interfaces[0], &kVTable,
                                                  &t, nullptr, &error);
  // One cause is a second Tray in the same process: the session connection is shared and kItemPath
  // is fixed, so the path is already taken.
  if (t.object_id == 0) {
    std::string text = error->message;
    g_clear_error(&error);
    return text;
  }
  t.menu_server = dbusmenu_server_new(kMenuPath);
  // Gives the server an empty root, so a host that asks for the menu before the program has set
  // one finds a valid menu.
  tray->set_menu({});
  // The process id keeps names of different programs apart: process 1234 gets
  // org.kde.StatusNotifierItem-1234-1. The name is requested before the watch starts, because
  // register_with_watcher passes it to the watcher.
  t.bus_name = "org.kde.StatusNotifierItem-" + std::to_string(::getpid()) + "-1";
  t.name_id = g_bus_own_name_on_connection(t.bus, t.bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                           nullptr, nullptr, nullptr, nullptr);
  // Starting the fallback here rather than waiting for the watch means backend() already gives the
  // right answer when create returns.
  if (!t.watcher_present())
    t.start_fallback();
  // Register now and again whenever a notification area (re)appears on the bus.
  t.watcher_id = g_bus_watch_name_on_connection(t.bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                                Impl::register_with_watcher, Impl::watcher_vanished,
                                                &t, nullptr);
  out = std::move(tray);
  return std::nullopt;
}

// Returns false for data that cannot be decoded and leaves the current icon as it was. Decoding
// finishes before the method returns, so the caller's bytes are needed no longer than the call.
bool Tray::set_icon_png(std::span<const std::uint8_t> png) {
  GInputStream* stream =
      g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
  GdkPixbuf* pixbuf = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr);
  g_object_unref(stream);
  if (pixbuf == nullptr)
    return false;
  // Images without alpha gain an opaque channel, so the loop below can count on four bytes per
  // pixel. Either branch yields a reference of its own, which makes the unref that follows correct
  // in both cases.
  GdkPixbuf* rgba = gdk_pixbuf_get_has_alpha(pixbuf) ? g_object_ref(pixbuf)
                                                     : gdk_pixbuf_add_alpha(pixbuf, FALSE, 0, 0, 0);
  g_object_unref(pixbuf);
  const int w = gdk_pixbuf_get_width(rgba), h = gdk_pixbuf_get_height(rgba);
  // Source rows may be padded, so they are stepped by the row stride, while the target is packed
  // tightly.
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  impl_->icon_argb.assign(static_cast<std::size_t>(w) * h * 4, 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const guchar* p = pixels + y * stride + x * 4;
      std::uint8_t* q = &impl_->icon_argb[(static_cast<std::size_t>(y) * w + x) * 4];
      // Moves alpha to the front: a pixel stored as 10, 20, 30, 255 becomes 255, 10, 20, 30.
      // Written byte by byte, the order does not depend on the machine's endianness.
      q[0] = p[3];
      q[1] = p[0];
      q[2] = p[1];
      q[3] = p[2];
    }
  impl_->icon_width = w;
  impl_->icon_height = h;
  // Sent only after pixels and size are both in place, so a host that reads IconPixmap in response
  // gets a matching set.
  impl_->emit("NewIcon");
  if (impl_->fallback)
    impl_->fallback->set_icon(rgba);
  if (impl_->icon != nullptr)
    g_object_unref(impl_->icon);
  // Takes over the reference held by rgba, so there is no unref for it here.
  impl_->icon = rgba;
  return true;
}

void Tray::set_tooltip(const std::string& text) {
  impl_->tooltip = text;
  impl_->emit("NewToolTip");
  if (impl_->fallback)
    impl_->fallback->set_tooltip(text);
}

// Replaces the whole menu rather than patching it. Without a session bus there is no menu server,
// and only the stored copy and the fallback are updated.
void Tray::set_menu(const std::vector<MenuItem>& items) {
  if (impl_->menu_server != nullptr) {
    DbusmenuMenuitem* root = dbusmenu_menuitem_new();
    for (const MenuItem& item : items)
      dbusmenu_menuitem_child_append(root, impl_->build_item(item));
    dbusmenu_server_set_root(impl_->menu_server, root);
    g_object_unref(root);
  }
  // Kept for start_fallback, which may need the menu long after this call.
  impl_->menu = items;
  if (impl_->fallback)
    impl_->fallback->set_menu(items);
}

// Empty when there was no session bus, as create then returns before the name is formed.
const std::string& Tray::bus_name() const {
  return impl_->bus_name;
}

// Derived from whether a fallback exists, so the answer can change while the program runs, as a
// watcher comes or goes.
TrayBackend Tray::backend() const {
  return impl_->fallback ? TrayBackend::kStatusIcon : TrayBackend::kStatusNotifier;
}

}  // namespace qm::framework
