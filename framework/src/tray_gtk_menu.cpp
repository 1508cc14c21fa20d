#include "qm/framework/tray_gtk_menu.h"

#include <gtk/gtk.h>

#include <utility>

namespace qm::framework {
namespace {

using Clicked = std::function<void(const std::string&)>;

void item_activated(GtkMenuItem* item, gpointer data) {
  const auto* clicked = static_cast<const Clicked*>(data);
  const char* id = static_cast<const char*>(g_object_get_data(G_OBJECT(item), "qm-id"));
  if (id != nullptr && *clicked)
    (*clicked)(id);
}

void fill(GtkWidget* menu, const std::vector<MenuItem>& items, const Clicked* clicked);

GtkWidget* build_item(const MenuItem& m, const Clicked* clicked) {
  GtkWidget* item = nullptr;
  switch (m.kind) {
    case MenuItem::Kind::kSeparator:
      return gtk_separator_menu_item_new();
    case MenuItem::Kind::kCheck:
      item = gtk_check_menu_item_new_with_label(m.text.c_str());
      // Set before the handler is attached: changing the state activates the item.
      gtk_check_menu_item_set_active(GTK_CHECK_MENU_ITEM(item), m.checked);
      break;
    case MenuItem::Kind::kSubmenu: {
      item = gtk_menu_item_new_with_label(m.text.c_str());
      GtkWidget* submenu = gtk_menu_new();
      fill(submenu, m.children, clicked);
      gtk_menu_item_set_submenu(GTK_MENU_ITEM(item), submenu);
      break;
    }
    case MenuItem::Kind::kAction:
      item = gtk_menu_item_new_with_label(m.text.c_str());
      break;
  }
  gtk_widget_set_sensitive(item, m.enabled);
  if (!m.id.empty()) {
    g_object_set_data_full(G_OBJECT(item), "qm-id", g_strdup(m.id.c_str()), g_free);
    g_signal_connect(item, "activate", G_CALLBACK(item_activated), const_cast<Clicked*>(clicked));
  }
  return item;
}

void fill(GtkWidget* menu, const std::vector<MenuItem>& items, const Clicked* clicked) {
  for (const MenuItem& m : items)
    gtk_menu_shell_append(GTK_MENU_SHELL(menu), build_item(m, clicked));
}

}  // namespace

GtkWidget* build_gtk_menu(const std::vector<MenuItem>& items, Clicked clicked) {
  // A GtkMenu belongs to its own popup window from birth; destroying the menu releases both.
  GtkWidget* menu = gtk_menu_new();
  // The items of the menu and of its submenus share one handler, released with the menu.
  auto* handler = new Clicked(std::move(clicked));
  g_object_set_data_full(
      G_OBJECT(menu), "qm-clicked", handler, +[](gpointer p) { delete static_cast<Clicked*>(p); });
  fill(menu, items, handler);
  gtk_widget_show_all(menu);
  return menu;
}

}  // namespace qm::framework
