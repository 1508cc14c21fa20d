// framework/tray.h — the icon in the notification area: a StatusNotifierItem on the session bus
// with its menu exported through dbusmenu, or a GtkStatusIcon where no StatusNotifierItem host
// runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace qm::framework {

struct MenuItem {
  enum class Kind { kAction, kCheck, kSeparator, kSubmenu };
  Kind kind = Kind::kAction;
  std::string id;  // what a click reports; empty for separators and submenus
  std::string text;
  bool enabled = true;
  bool checked = false;            // check items only
  std::vector<MenuItem> children;  // submenus only

  static MenuItem separator() { return {Kind::kSeparator, {}, {}, true, false, {}}; }
};

// Where the user clicked the icon, in physical pixels of the virtual screen. The notification
// area reports a point; width and height are then 0.
struct IconRect {
  double x = 0, y = 0, width = 0, height = 0;
};

// How the icon reaches the notification area.
enum class TrayBackend {
  kStatusNotifier,  // a host watches StatusNotifierItems on the session bus
  kStatusIcon,      // no such host: a GtkStatusIcon for XEmbed notification areas
};

class Tray {
 public:
  struct Handlers {
    std::function<void(const std::string& item_id)> menu_clicked;
    std::function<void(IconRect)> activated;  // a primary (left) click on the icon
  };

  // Publishes the item on the session bus (main thread only). `id` names the application to
  // the notification area. When no StatusNotifierWatcher owns its name on the bus at this
  // moment (or there is no session bus), a GtkStatusIcon shows the same icon, tooltip and menu
  // instead; once a watcher appears the item registers with it and the GtkStatusIcon goes.
  // Fails with a text when the item cannot be published on a bus that exists.
  static std::optional<std::string> create(std::string id, std::string title, Handlers handlers,
                                           std::unique_ptr<Tray>& out);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  // Sets the icon from PNG bytes; false when they do not decode. Main thread only.
  bool set_icon_png(std::span<const std::uint8_t> png);
  void set_tooltip(const std::string& text);
  void set_menu(const std::vector<MenuItem>& items);

  // The bus name under which the item is published; empty without a session bus.
  const std::string& bus_name() const;
  // Which of the two shows the icon now.
  TrayBackend backend() const;

 private:
  Tray();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::framework
