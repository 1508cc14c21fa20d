#include "tray_status_icon.h"

#include <gtk/gtk.h>

#include "qm/framework/tray_gtk_menu.h"

// GtkStatusIcon is deprecated in GTK 3 but is the one way GTK offers into XEmbed notification
// areas; this file uses it on purpose.
G_GNUC_BEGIN_IGNORE_DEPRECATIONS

namespace qm::framework {
namespace {

// GTK reports the icon's place in logical pixels; the program places windows in physical ones.
IconRect physical_rect(GtkStatusIcon* icon, const GdkEventButton* event) {
  GdkScreen* screen = nullptr;
  GdkRectangle area{};
  if (!gtk_status_icon_get_geometry(icon, &screen, &area, nullptr))
    area = {static_cast<int>(event->x_root), static_cast<int>(event->y_root), 0, 0};
  GdkMonitor* monitor = gdk_display_get_monitor_at_point(gdk_display_get_default(), area.x, area.y);
  const double scale = monitor != nullptr ? gdk_monitor_get_scale_factor(monitor) : 1;
  return {area.x * scale, area.y * scale, area.width * scale, area.height * scale};
}

// A left press would make GTK report an activation at once; the click counts when released.
gboolean on_button_press(GtkStatusIcon*, GdkEventButton* event, gpointer) {
  return event->button == 1 && !gdk_event_triggers_context_menu(reinterpret_cast<GdkEvent*>(event));
}

}  // namespace

StatusIconTray::StatusIconTray(const std::string& name, const std::string& title,
                               const Tray::Handlers& handlers)
    : handlers_(handlers), icon_(gtk_status_icon_new()) {
  gtk_status_icon_set_name(icon_, name.c_str());
  gtk_status_icon_set_title(icon_, title.c_str());
  g_signal_connect(icon_, "button-press-event", G_CALLBACK(on_button_press), nullptr);
  g_signal_connect(
      icon_, "button-release-event",
      G_CALLBACK(+[](GtkStatusIcon* icon, GdkEventButton* event, gpointer data) -> gboolean {
        auto* self = static_cast<StatusIconTray*>(data);
        if (event->button != 1)
          return FALSE;
        if (self->handlers_.activated)
          self->handlers_.activated(physical_rect(icon, event));
        return TRUE;
      }),
      this);
  g_signal_connect(icon_, "popup-menu",
                   G_CALLBACK(+[](GtkStatusIcon* icon, guint button, guint time, gpointer data) {
                     auto* self = static_cast<StatusIconTray*>(data);
                     if (self->menu_ != nullptr)
                       gtk_menu_popup(GTK_MENU(self->menu_), nullptr, nullptr,
                                      gtk_status_icon_position_menu, icon, button, time);
                   }),
                   this);
  gtk_status_icon_set_visible(icon_, TRUE);
}

StatusIconTray::~StatusIconTray() {
  g_signal_handlers_disconnect_by_data(icon_, this);
  gtk_status_icon_set_visible(icon_, FALSE);
  g_object_unref(icon_);
  if (menu_ != nullptr)
    gtk_widget_destroy(menu_);
}

void StatusIconTray::set_icon(GdkPixbuf* pixbuf) {
  gtk_status_icon_set_from_pixbuf(icon_, pixbuf);
}

void StatusIconTray::set_tooltip(const std::string& text) {
  gtk_status_icon_set_tooltip_text(icon_, text.c_str());
}

void StatusIconTray::set_menu(const std::vector<MenuItem>& items) {
  // A click refreshes the tray while its item is still being activated: the old menu goes once
  // that is over.
  if (menu_ != nullptr)
    g_idle_add(
        +[](gpointer old) {
          gtk_widget_destroy(static_cast<GtkWidget*>(old));
          return G_SOURCE_REMOVE;
        },
        menu_);
  menu_ = build_gtk_menu(items, [this](const std::string& id) {
    if (handlers_.menu_clicked)
      handlers_.menu_clicked(id);
  });
}

}  // namespace qm::framework

G_GNUC_END_IGNORE_DEPRECATIONS
