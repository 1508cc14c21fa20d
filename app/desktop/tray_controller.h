// app/desktop/tray_controller.h — the tray icon of the desktop program: the model shown on the
// notification area's item, and its clicks turned into the program's actions.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/shell/tray_anchor.h"
#include "qm/app/shell/tray_menu_actions.h"
#include "qm/app/shell/tray_refresh.h"
#include "qm/framework/tray.h"

namespace qm::app::desktop {

// The program's actions as the tray reaches them, each supplied by start-up.
struct TrayHooks {
  std::function<void()> lock_vault_now;
  std::function<void()> show_main_window;
  std::function<void(int)> quit;
  std::function<std::optional<bool>()> panel_visible;
  std::function<void()> show_panel;
  std::function<void()> hide_panel;
};

// The tray model's menu in the framework's terms, entry for entry.
std::vector<framework::MenuItem> tray_menu_items(const std::vector<shell::TrayEntry>& entries);

class TrayController final : public shell::TraySurface, shell::TrayShell {
 public:
  // Publishes the icon with the model for the present state (icon by lock state, the tooltip
  // "Quivermarsh" until the first refresh) and attaches it to the refresher. Main thread only.
  // Fails with the framework's text; start-up then fails.
  static std::optional<std::string> create(TrayHooks hooks, const StateRegistry& states,
                                           EventSink& events, shell::TrayAnchor& anchor,
                                           shell::TrayRefresher& refresher,
                                           std::unique_ptr<TrayController>& out);
  ~TrayController() override;

  // Shows the model on the icon; callable from any thread (applied on the main thread).
  void show(const shell::TrayModel& model) override;

  // The item's name on the session bus.
  const std::string& bus_name() const { return tray_->bus_name(); }
  // Whether a StatusNotifierItem host or the GtkStatusIcon shows the icon now.
  framework::TrayBackend backend() const { return tray_->backend(); }

 private:
  TrayController(TrayHooks hooks, const StateRegistry& states, EventSink& events,
                 shell::TrayAnchor& anchor, shell::TrayRefresher& refresher);
  void apply(const shell::TrayModel& model, bool with_tooltip);

  void lock_vault_now() override { hooks_.lock_vault_now(); }
  void show_main_window() override { hooks_.show_main_window(); }
  void quit(int exit_code) override { hooks_.quit(exit_code); }
  std::optional<bool> panel_visible() override { return hooks_.panel_visible(); }
  void show_panel() override { hooks_.show_panel(); }
  void hide_panel() override { hooks_.hide_panel(); }

  TrayHooks hooks_;
  const StateRegistry& states_;
  EventSink& events_;
  shell::TrayAnchor& anchor_;
  shell::TrayRefresher& refresher_;
  std::unique_ptr<framework::Tray> tray_;
};

}  // namespace qm::app::desktop
