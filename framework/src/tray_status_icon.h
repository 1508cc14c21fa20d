// framework/src/tray_status_icon.h — the tray icon for sessions without a StatusNotifierItem
// host: a GtkStatusIcon, which XEmbed notification areas show.
#pragma once

#include <string>
#include <vector>

#include "qm/framework/tray.h"

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkStatusIcon GtkStatusIcon;
typedef struct _GtkWidget GtkWidget;

namespace qm::framework {

class StatusIconTray {
 public:
  // Shows an empty icon named `name` with the title; `handlers` must outlive this. A left click
  // (on release) reports the icon's rectangle in physical pixels; a right click opens the menu.
  // Main thread only, as every member.
  StatusIconTray(const std::string& name, const std::string& title, const Tray::Handlers& handlers);
  StatusIconTray(const StatusIconTray&) = delete;
  StatusIconTray& operator=(const StatusIconTray&) = delete;
  // Removes the icon from the notification area.
  ~StatusIconTray();

  void set_icon(GdkPixbuf* pixbuf);
  void set_tooltip(const std::string& text);
  // Replaces the menu; an open menu closes.
  void set_menu(const std::vector<MenuItem>& items);

 private:
  const Tray::Handlers& handlers_;
  GtkStatusIcon* icon_ = nullptr;
  GtkWidget* menu_ = nullptr;
};

}  // namespace qm::framework
