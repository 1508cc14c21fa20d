/*
 * Reads a tray menu by two separate routes. The D-Bus functions each start a gdbus child through
 * run_while_serving, which keeps iterating the default main context while it waits, because an
 * item living in this process could not answer from a blocked thread. Only tray_menu_entry parses
 * the printed text; the id it finds is what tray_menu_click takes. The GTK functions walk the
 * widgets directly, recursing into submenus, and need no bus.
 */
#include "qm/framework/testing/tray_reader.h"

#include <gio/gio.h>
#include <gtk/gtk.h>

#include <chrono>
#include <regex>

namespace qm::framework::test {
namespace {

// The list is freed here but the widgets still belong to the menu, so the returned pointers hold
// no reference.
std::vector<GtkWidget*> children(GtkWidget* menu) {
  std::vector<GtkWidget*> out;
  GList* list = gtk_container_get_children(GTK_CONTAINER(menu));
  for (GList* l = list; l != nullptr; l = l->next)
    out.push_back(GTK_WIDGET(l->data));
  g_list_free(list);
  return out;
}

std::string label_of(GtkWidget* item) {
  const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(item));
  return label != nullptr ? label : "";
}

void collect_rows(GtkWidget* menu, const std::string& indent, std::vector<std::string>& rows) {
  for (GtkWidget* item : children(menu)) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(item)) {
      rows.push_back(indent + "---");
      continue;
    }
    std::string row = indent;
    // Radio items derive from check items, so they get a mark too.
    if (GTK_IS_CHECK_MENU_ITEM(item))
      row += gtk_check_menu_item_get_active(GTK_CHECK_MENU_ITEM(item)) ? "[x] " : "[ ] ";
    row += label_of(item);
    GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
    if (submenu != nullptr)
      row += " >";
    if (!gtk_widget_get_sensitive(item))
      row += " (disabled)";
    // The parent's row goes in before the recursion, so a submenu "Mode" holding a ticked,
    // insensitive "Auto" gives "Mode >" and then "  [x] Auto (disabled)".
    rows.push_back(row);
    if (submenu != nullptr)
      collect_rows(submenu, indent + "  ", rows);
  }
}

}  // namespace

std::string run_while_serving(const std::vector<std::string>& argv) {
  std::vector<const gchar*> args;
  for (const auto& a : argv)
    args.push_back(a.c_str());
  // The array must end in null, and its pointers borrow from argv.
  args.push_back(nullptr);
  GSubprocess* p = g_subprocess_newv(args.data(), G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr);
  if (p == nullptr)
    return "spawn failed";
  struct Done {
    bool done = false;
    std::string out;
  } done;
  g_subprocess_communicate_utf8_async(
      p, nullptr, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        auto* d = static_cast<Done*>(data);
        gchar* out = nullptr;
        g_subprocess_communicate_utf8_finish(G_SUBPROCESS(source), result, &out, nullptr, nullptr);
        d->out = out != nullptr ? out : "";
        g_free(out);
        // Set on failure as well, with empty output, since the waiting loops end only through this
        // flag.
        d->done = true;
      },
      &done);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done.done && std::chrono::steady_clock::now() < deadline)
    g_main_context_iteration(nullptr, TRUE);
  if (!done.done)
    g_subprocess_force_exit(p);
  // The pending read holds `done`: it must finish before `done` goes.
  while (!done.done)
    g_main_context_iteration(nullptr, TRUE);
  g_object_unref(p);
  return done.out;
}

std::string tray_item_property(const std::string& dest, const std::string& name) {
  return run_while_serving(
      {"gdbus", "call", "--session", "--dest", dest, "--object-path", "/StatusNotifierItem",
       "--method", "org.freedesktop.DBus.Properties.Get", "org.kde.StatusNotifierItem", name});
}

// Asks from the root, id 0, to unlimited depth, -1, with an empty property list meaning all
// properties. The "--" keeps "-1" from being read as an option, and "@as" gives the empty array
// its type.
std::string tray_menu_layout(const std::string& dest) {
  return run_while_serving({"gdbus", "call", "--session", "--dest", dest, "--object-path",
                            "/MenuBar", "--method", "com.canonical.dbusmenu.GetLayout", "--", "0",
                            "-1", "@as []"});
}

std::optional<TrayMenuEntry> tray_menu_entry(const std::string& dest, const std::string& label) {
  // gdbus prints each entry as "(id, {properties}, [children])"; a label holds no brace.
  const std::string layout = tray_menu_layout(dest);
  // Children are printed outside their parent's braces, so nested entries match one by one,
  // parents first. "(3, {'label': <'Quit'>, 'enabled': <false>}, ...)" yields id 3 and a disabled
  // entry.
  const std::regex entry(R"(\((\d+), \{([^{}]*)\})");
  // The closing quote makes the whole label count: "Quit" does not find "Quit all".
  const std::string wanted = "'label': <'" + label + "'>";
  for (auto it = std::sregex_iterator(layout.begin(), layout.end(), entry);
       it != std::sregex_iterator(); ++it) {
    const std::string properties = (*it)[2];
    // An entry without an 'enabled' property counts as enabled, the dbusmenu default.
    if (properties.find(wanted) != std::string::npos)
      return TrayMenuEntry{std::stoi((*it)[1]),
                           properties.find("'enabled': <false>") == std::string::npos};
  }
  return std::nullopt;
}

// The output is dropped, so a caller learns of success only from the click's effect.
void tray_menu_click(const std::string& dest, int id) {
  run_while_serving({"gdbus", "call", "--session", "--dest", dest, "--object-path", "/MenuBar",
                     "--method", "com.canonical.dbusmenu.Event", std::to_string(id), "clicked",
                     "<''>", "0"});
}

void tray_activate(const std::string& dest, int x, int y) {
  run_while_serving({"gdbus", "call", "--session", "--dest", dest, "--object-path",
                     "/StatusNotifierItem", "--method", "org.kde.StatusNotifierItem.Activate",
                     std::to_string(x), std::to_string(y)});
}

std::vector<std::string> gtk_menu_rows(GtkWidget* menu) {
  std::vector<std::string> rows;
  collect_rows(menu, "", rows);
  return rows;
}

// Depth first: an item is compared before its submenu is searched. The label is the bare one,
// without the marks gtk_menu_rows adds.
bool activate_gtk_menu_item(GtkWidget* menu, const std::string& label) {
  for (GtkWidget* item : children(menu)) {
    if (GTK_IS_SEPARATOR_MENU_ITEM(item))
      continue;
    if (label_of(item) == label) {
      gtk_menu_item_activate(GTK_MENU_ITEM(item));
      return true;
    }
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(item));
        submenu != nullptr && activate_gtk_menu_item(submenu, label))
      return true;
  }
  return false;
}

}  // namespace qm::framework::test
