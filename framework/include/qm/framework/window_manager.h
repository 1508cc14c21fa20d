// framework/window_manager.h — the program's windows by label, the web-view context they share
// (the asset scheme and the command bridge), and event delivery to their pages.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "qm/framework/assets.h"
#include "qm/framework/bridge.h"
#include "qm/framework/window.h"

typedef struct _WebKitWebContext WebKitWebContext;

namespace qm::framework {

// The scheme and host under which the embedded assets are served; pages of any other origin
// get neither the bridge nor events.
inline constexpr std::string_view kAppScheme = "qm";
inline constexpr std::string_view kAppOrigin = "qm://app";

class WindowManager {
 public:
  // Borrows both; they must outlive the manager. Main thread only, after GTK is initialised.
  WindowManager(const AssetSource& assets, CommandHandler& commands);
  WindowManager(const WindowManager&) = delete;
  WindowManager& operator=(const WindowManager&) = delete;
  ~WindowManager();

  // Builds a window and loads its page; fails with a text when the label is taken.
  std::optional<std::string> create(const WindowSpec& spec);
  // The window with the label, or nullptr. Main thread only.
  Window* find(std::string_view label);
  // Destroys the window with the label, if any. Main thread only.
  void destroy(std::string_view label);

  // Delivers an event to every window, or to the window of one label. The payload is JSON text.
  // May be called from any thread; delivery happens on the main thread. An event to every window
  // reaches the listeners each page has then. An event aimed at one window is a notice: when no
  // listener of its page hears it (the page is still loading, or the view that listens is not
  // shown yet), the latest notice of each name is kept for the window and handed to the page as
  // soon as it listens for that name, with how long ago it was sent. A window that is hidden,
  // and a new window of the label, start without the notices kept before.
  void emit(std::string name, std::string payload_json, std::optional<std::string> label = {});

  // The key that the program's pages must present with every call, new for every launch.
  const std::string& bridge_key() const { return bridge_key_; }

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::string bridge_key_;
};

}  // namespace qm::framework
