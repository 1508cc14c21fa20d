// app/webapps/webapp_hub.h — the web-app window's shared state: which app is shown, the child
// view of every app shown since the window was built, and the locks that order opening, showing
// and creating views.
//
// Lock order: open_lock → show_lock → create_lock; `active` and `views` are leaves, each held
// for one lookup, copy or change, never together, never while the surface is asked anything or
// an event is sent. The settings mutex is taken (through webapp_find) only while open_lock or
// show_lock is held, never with a leaf.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/app_handle.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/webapp_window_signals.h"
#include "qm/app/records/settings_record.h"
#include "qm/app/state/app_state.h"
#include "qm/app/webapps/webapp_errors.h"
#include "qm/app/webapps/webapp_surface.h"
#include "qm/core/result.h"

namespace qm::app {

inline constexpr std::string_view kTargetWebApp = "quivermarsh_lib::webapp";

class WebAppHub final : public WebAppWindowSignals, public WebAppSurfaceListener {
 public:
  // Borrows everything; all outlive the hub. Attaches itself to the surface.
  WebAppHub(AppState& state, EventSink& events, ShellActions& shell, WebAppSurface& surface,
            CommandLog& log);
  WebAppHub(const WebAppHub&) = delete;
  WebAppHub& operator=(const WebAppHub&) = delete;

  // Opens the saved app in the web-app window: hides the quick panel, builds the window when
  // there is none, shows the app's view (created on its first showing) and then shows, restores
  // and focuses the window. Nothing changes when the app is gone or its address is not right.
  Result<void, WebAppOpenError> window_open(const std::string& id);

  // Removes the saved app, closes its view and, when it was the shown one, shows the first
  // remaining app instead (or hides the window when none remains or it cannot be shown); emits
  // "webapps-changed" and answers the remaining list. not_found for an id not saved; a failed
  // save of the settings answers internal and leaves the views alone.
  Result<std::vector<WebAppConfig>, CmdError> delete_app(const std::string& id);

  // Navigates the app's view, when it has one, to its new address after an edit; and when the
  // app is the one shown, gives the window its new name.
  void saved(const WebAppConfig& app, bool address_changed);

  // The id of the app now shown, if any.
  std::optional<std::string> active() const;
  // The view of the app now shown, if any.
  std::shared_ptr<WebAppView> active_view() const;

  // In the view shown, if any: history back or forward, or a reload; then the view takes the
  // keyboard focus.
  void back();
  void forward();
  void reload();

  // The local wipe's part: the web apps' browsing data cleared (window or not), the window
  // destroyed when it exists, and nothing shown any more.
  void clear_data();

  // WebAppWindowSignals: hides the window when it exists; views and `active` stay.
  void hide() override;

  // WebAppSurfaceListener.
  void page_loaded(const std::string& app_id, const std::string& url) override;
  void window_destroyed() override;

 private:
  Result<void, WebAppOpenError> show_view(const std::string& id, const std::string& url);
  std::shared_ptr<WebAppView> view_of(const std::string& id) const;
  void set_active(std::optional<std::string> id);
  void in_active_view(const char* script);

  AppState& state_;
  EventSink& events_;
  ShellActions& shell_;
  WebAppSurface& surface_;
  CommandLog& log_;

  std::mutex open_lock_;
  std::mutex show_lock_;
  std::mutex create_lock_;
  mutable std::mutex active_mutex_;
  std::optional<std::string> active_;
  mutable std::mutex views_mutex_;
  std::map<std::string, std::shared_ptr<WebAppView>> views_;
};

// The saved app with exactly this id, copied under the settings mutex; none when there is none.
std::optional<WebAppConfig> webapp_find(AppState& state, std::string_view id);

// The window title while an app is shown: "{name} · Quivermarsh".
std::string webapp_window_title(std::string_view name);

}  // namespace qm::app
