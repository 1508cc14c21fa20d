// framework/tray_gtk_menu.h — the tray's menu as a GtkMenu, for the icon that shows when the
// session has no StatusNotifierItem host.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qm/framework/tray.h"

typedef struct _GtkWidget GtkWidget;

namespace qm::framework {

// Builds a GtkMenu holding `items` in order: action items, check items with their state,
// separators and submenus, each enabled or not as given, labels taken literally (no mnemonics).
// Activating an item with an id calls `clicked` with that id on the main thread. The caller owns
// the returned menu and releases it with gtk_widget_destroy. Main thread only.
GtkWidget* build_gtk_menu(const std::vector<MenuItem>& items,
                          std::function<void(const std::string&)> clicked);

}  // namespace qm::framework
