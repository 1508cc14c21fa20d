// app/shell/headless_shortcuts.h — the global shortcuts of a run without a display (the test
// host, qm-invoke): the settings page's shortcut commands work over the real settings, every
// combination the rules allow is taken without grabbing anything, and a recording pause ends only
// when the page ends it or the run's timers are advanced.
#pragma once

#include "qm/app/command/state_registry.h"
#include "qm/app/shell/shell_state.h"
#include "qm/app/shell/shortcut_hub.h"
#include "qm/app/shell/shortcut_service.h"
#include "qm/app/state/app_state.h"
#include "qm/platform/timers.h"

namespace qm::app::shell {

// Takes every combination; nothing is grabbed.
class GrantingGrabber final : public ShortcutGrabber {
 public:
  std::optional<std::string> register_shortcut(std::string_view) override { return std::nullopt; }
  void unregister_all() override {}
};

class HeadlessShortcuts {
 public:
  // Both must outlive this.
  HeadlessShortcuts(AppState& state, platform::Timers& timers)
      : settings_(state), timer_(timers), service_(hub_, settings_, grabber_, timer_) {}
  HeadlessShortcuts(const HeadlessShortcuts&) = delete;
  HeadlessShortcuts& operator=(const HeadlessShortcuts&) = delete;

  // Registers ShortcutHub and ShortcutService in `states`, then both accelerators of the
  // settings, as the desktop program does once its windows exist.
  void manage(StateRegistry& states) {
    states.manage<ShortcutHub>(hub_);
    states.manage<ShortcutService>(service_);
    service_.register_all();
  }

 private:
  ShortcutHub hub_;
  AppStateShortcutSettings settings_;
  GrantingGrabber grabber_;
  TimersRecordingTimer timer_;
  ShortcutService service_;
};

}  // namespace qm::app::shell
