// app/desktop/shortcut_controller.h — the two global shortcuts of the desktop program: the X11
// key grabs behind the shortcut service, and what a press does.
#pragma once

#include <functional>
#include <memory>

#include "qm/app/shell/shortcut_hub.h"
#include "qm/app/shell/shortcut_service.h"
#include "qm/framework/global_shortcuts.h"
#include "qm/platform/timers.h"

namespace qm::app::desktop {

// What the presses do, supplied by start-up.
struct ShortcutHooks {
  std::function<void()> panel_toggle;
  std::function<void()> lock_vault_now;
};

// Owns the key grabs and the service over them. Main thread only, after GTK is initialised.
class ShortcutController final : shell::ShortcutGrabber {
 public:
  ShortcutController(shell::ShortcutHub& hub, shell::ShortcutSettings& settings,
                     ShortcutHooks hooks);

  // The service the commands use; register_all() is start-up's first registration.
  shell::ShortcutService& service() { return service_; }

 private:
  std::optional<std::string> register_shortcut(std::string_view accelerator) override {
    return grabs_.register_shortcut(accelerator);
  }
  void unregister_all() override { grabs_.unregister_all(); }
  // A press (never a release) runs the action whose accelerator it is.
  void on_global_shortcut(const framework::Accelerator& pressed, framework::KeyState state);

  ShortcutHooks hooks_;
  framework::GlobalShortcuts grabs_;
  platform::MainLoopTimers timers_;
  shell::TimersRecordingTimer timer_{timers_};
  shell::ShortcutService service_;
};

}  // namespace qm::app::desktop
