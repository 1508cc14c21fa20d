// framework/tray.h — the icon in the notification area: a StatusNotifierItem on the session bus
// with its menu exported through dbusmenu.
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

class Tray {
 public:
  struct Handlers {
    std::function<void(const std::string& item_id)> menu_clicked;
    std::function<void(IconRect)> activated;  // a primary (left) click on the icon
  };

  // Publishes the item on the session bus (main thread only). `id` names the application to
  // the notification area. Fails with a text when there is no session bus.
  static std::optional<std::string> create(std::string id, std::string title, Handlers handlers,
                                           std::unique_ptr<Tray>& out);
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;
  ~Tray();

  // Sets the icon from PNG bytes; false when they do not decode. Main thread only.
  bool set_icon_png(std::span<const std::uint8_t> png);
  void set_tooltip(const std::string& text);
  void set_menu(const std::vector<MenuItem>& items);

  // The bus name under which the item is published.
  const std::string& bus_name() const;

 private:
  Tray();
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::framework
