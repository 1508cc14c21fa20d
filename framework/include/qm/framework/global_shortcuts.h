// framework/global_shortcuts.h — system-wide keyboard shortcuts by X11 key grabs on the root
// window. Sessions without an X server (pure Wayland, headless) report unsupported.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qm/framework/accelerator.h"

namespace qm::framework {

enum class KeyState { kPressed, kReleased };

class GlobalShortcuts {
 public:
  using Handler = std::function<void(const Accelerator&, KeyState)>;

  // Main thread only, after GTK is initialised. The handler runs on the main thread for every
  // press and release of a registered combination.
  explicit GlobalShortcuts(Handler handler);
  GlobalShortcuts(const GlobalShortcuts&) = delete;
  GlobalShortcuts& operator=(const GlobalShortcuts&) = delete;
  ~GlobalShortcuts();

  // False when the display is not an X server.
  bool supported() const;

  // Grabs the combination. On failure returns a text that says why: it contains
  // "already registered" when another program holds the combination, "Unable to register" when
  // the system cannot take it (no such key on the keyboard, no X server), and
  // "Failed to parse" when the text is not an accelerator.
  std::optional<std::string> register_shortcut(std::string_view accelerator);

  // Releases every combination this object grabbed.
  void unregister_all();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The X keysym name of a key code ("KeyK" -> "k", "F13" -> "F13"), or nullopt when unknown.
std::optional<std::string> x_keysym_name(std::string_view code);

}  // namespace qm::framework
