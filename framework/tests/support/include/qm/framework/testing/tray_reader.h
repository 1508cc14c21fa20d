// framework/testing/tray_reader.h — reading the program's tray as a notification area does:
// the StatusNotifierItem and its dbusmenu through the gdbus program, and the GtkMenu of the
// GtkStatusIcon as rows of text.
#pragma once

#include <optional>
#include <string>
#include <vector>

typedef struct _GtkWidget GtkWidget;

namespace qm::framework::test {

// Runs the program to completion while the main loop keeps serving this process's bus objects;
// returns its standard output, "spawn failed" when it cannot start, or what it wrote within 20 s.
std::string run_while_serving(const std::vector<std::string>& argv);

// A property of the StatusNotifierItem published under the bus name `dest`, as gdbus prints it.
std::string tray_item_property(const std::string& dest, const std::string& name);

// The whole menu layout of the item under `dest`, as gdbus prints it.
std::string tray_menu_layout(const std::string& dest);

// One entry of the published menu as a host reads it: its id and whether it can be chosen.
struct TrayMenuEntry {
  int id = 0;
  bool enabled = true;
};

// The first entry of the menu under `dest` labelled `label`, or none.
std::optional<TrayMenuEntry> tray_menu_entry(const std::string& dest, const std::string& label);

// Reports a click on the menu entry `id` to the item under `dest`, as a host does.
void tray_menu_click(const std::string& dest, int id);

// Reports a left click at (x, y) to the item under `dest`, as a host does.
void tray_activate(const std::string& dest, int x, int y);

// The menu's items, one row each, submenu items indented by two spaces under their submenu:
// "---" for a separator, "[x] " or "[ ] " before a check item's label, " >" after a submenu's
// label and " (disabled)" after an item that cannot be chosen.
std::vector<std::string> gtk_menu_rows(GtkWidget* menu);

// Activates the first item labelled `label`, in submenus too, as a click does; false when none.
bool activate_gtk_menu_item(GtkWidget* menu, const std::string& label);

}  // namespace qm::framework::test
