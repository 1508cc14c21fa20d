/*
 * Keeps one view per opened Web App in a single window and tracks which one is active. Opening
 * goes through window_open, which prepares the window, to show_view, which hides the previous
 * view, creates the wanted one if needed and makes it active. Locks are taken in the order
 * open_lock_, show_lock_, create_lock_, views_mutex_; active_mutex_ is held just to read or write
 * the active id. The surface reports back through page_loaded and window_destroyed.
 */
#include "qm/app/webapps/webapp_hub.h"

#include "qm/app/events/events.h"
#include "qm/app/settings/settings_commands.h"
#include "qm/core/net/web_url.h"

namespace qm::app {
namespace {

// The host of a loaded address for the log, or "?" when it has none.
std::string logged_host(const std::string& url) {
  const auto parsed = core::net::parse_web_url(url);
  return parsed ? parsed->host : "?";
}

}  // namespace

std::optional<WebAppConfig> webapp_find(AppState& state, std::string_view id) {
  return state.read_settings([id](const Settings& s) -> std::optional<WebAppConfig> {
    for (const auto& app : s.web_apps)
      if (app.id == id)
        return app;
    return std::nullopt;
  });
}

std::string webapp_window_title(std::string_view name) {
  return std::string(name) + " · Quivermarsh";
}

WebAppHub::WebAppHub(AppState& state, EventSink& events, ShellActions& shell,
                     WebAppSurface& surface, CommandLog& log)
    : state_(state), events_(events), shell_(shell), surface_(surface), log_(log) {
  // Comes last, in the body, when all members the surface could reach through this reference are
  // initialised.
  surface_.attach(*this);
}

std::optional<std::string> WebAppHub::active() const {
  std::lock_guard lock(active_mutex_);
  return active_;
}

void WebAppHub::set_active(std::optional<std::string> id) {
  std::lock_guard lock(active_mutex_);
  active_ = std::move(id);
}

// The shared pointer keeps the view alive for the caller even if the map drops it meanwhile.
std::shared_ptr<WebAppView> WebAppHub::view_of(const std::string& id) const {
  std::lock_guard lock(views_mutex_);
  const auto it = views_.find(id);
  return it == views_.end() ? nullptr : it->second;
}

std::shared_ptr<WebAppView> WebAppHub::active_view() const {
  const auto id = active();
  return id ? view_of(*id) : nullptr;
}

// Looks up the app and parses its address before taking a lock or hiding the panel, so an unknown
// app or bad address changes nothing on screen.
Result<void, WebAppOpenError> WebAppHub::window_open(const std::string& id) {
  const auto app = webapp_find(state_, id);
  if (!app)
    return fail(WebAppOpenError::gone());
  const auto url = core::net::parse_web_url(app->url);
  if (!url)
    return fail(WebAppOpenError::bad_address());
  std::lock_guard open(open_lock_);
  shell_.hide_panel_window();
  if (!surface_.window_exists()) {
    if (auto built = surface_.build_window(); !built.ok())
      return fail(WebAppOpenError::no_window(built.error()));
  }
  surface_.set_title(webapp_window_title(app->name));
  QM_TRY(show_view(id, url->href()));
  surface_.show_window();
  if (auto view = active_view())
    view->focus();
  log_.info(kTargetWebApp, "已打开 Web App：" + app->name);
  return {};
}

// Also called by delete_app, without open_lock_, so it relies on show_lock_ alone to keep two
// switches apart.
Result<void, WebAppOpenError> WebAppHub::show_view(const std::string& id, const std::string& url) {
  std::lock_guard show(show_lock_);
  const auto previous = active();
  if (previous && *previous != id) {
    if (auto view = view_of(*previous))
      view->hide();
  }
  std::shared_ptr<WebAppView> view = view_of(id);
  if (!view) {
    std::lock_guard create(create_lock_);
    view = view_of(id);
    if (!view) {
      // Created without views_mutex_, so view_of still answers for other apps while this one is
      // being built.
      auto created = surface_.create_view(id, url);
      if (!created.ok())
        return fail(WebAppOpenError::not_loaded(created.error()));
      view = std::move(created).value();
      std::lock_guard lock(views_mutex_);
      views_[id] = view;
    }
  }
  view->show();
  set_active(id);
  // The title is set here too, because delete_app arrives without going through window_open.
  if (const auto app = webapp_find(state_, id))
    surface_.set_title(webapp_window_title(app->name));
  view->focus();
  emit_webapp_active(events_, id);
  return {};
}

Result<std::vector<WebAppConfig>, CmdError> WebAppHub::delete_app(const std::string& id) {
  std::vector<WebAppConfig> apps =
      state_.read_settings([](const Settings& s) { return s.web_apps; });
  const auto at =
      std::find_if(apps.begin(), apps.end(), [&id](const auto& a) { return a.id == id; });
  if (at == apps.end())
    return fail(CmdError{ErrorCode::kNotFound, std::string(kWebAppGoneText)});
  apps.erase(at);
  // Saved before any view is touched: a failure here leaves the window as it was.
  QM_TRY(settings_edit_web_apps(state_, [&apps](std::vector<WebAppConfig>& list) { list = apps; }));

  const bool was_active = active() == id;
  std::shared_ptr<WebAppView> removed;
  {
    std::lock_guard lock(views_mutex_);
    if (const auto it = views_.find(id); it != views_.end()) {
      // Moved out of the map so that close() runs after views_mutex_ is released.
      removed = std::move(it->second);
      views_.erase(it);
    }
  }
  if (removed)
    removed->close();
  if (was_active) {
    // Cleared first, so show_view finds no previous app to hide.
    set_active(std::nullopt);
    bool shown = false;
    if (surface_.window_exists() && !apps.empty()) {
      // The first remaining app takes the place of the deleted one; the window keeps its
      // visibility. An address that no longer parses counts as a failed show.
      if (const auto next = core::net::parse_web_url(apps.front().url))
        shown = show_view(apps.front().id, next->href()).ok();
    }
    // Reached with no apps left, no window, or a failed show; listeners are then told that no app
    // is active.
    if (!shown) {
      surface_.hide_window();
      emit_webapp_active(events_, std::nullopt);
    }
  }
  emit_change(events_, ChangeEvent::kWebAppsChanged);
  return apps;
}

// Called after the settings are stored. An app without a view needs no reload, since window_open
// reads its address from the settings.
void WebAppHub::saved(const WebAppConfig& app, bool address_changed) {
  if (address_changed) {
    if (auto view = view_of(app.id))
      view->load(app.url);
  }
  if (active() == app.id && surface_.window_exists())
    surface_.set_title(webapp_window_title(app.name));
}

void WebAppHub::in_active_view(const char* script) {
  if (auto view = active_view()) {
    view->run_script(script);
    view->focus();
  }
}

void WebAppHub::back() {
  in_active_view("history.back()");
}

void WebAppHub::forward() {
  in_active_view("history.forward()");
}

void WebAppHub::reload() {
  if (auto view = active_view()) {
    view->reload();
    view->focus();
  }
}

// Views and the active id stay, so pages keep their state while the window is hidden.
void WebAppHub::hide() {
  if (surface_.window_exists())
    surface_.hide_window();
}

// Holds both outer locks to the end, so no window_open or show_view can create a view halfway
// through the clearing.
void WebAppHub::clear_data() {
  std::lock_guard open(open_lock_);
  std::lock_guard show(show_lock_);
  const bool window = surface_.window_exists();
  if (window)
    surface_.hide_window();
  // Sessions of earlier runs live on disk too: cleared whether or not a window was built.
  surface_.clear_browsing_data();
  {
    std::lock_guard lock(views_mutex_);
    views_.clear();
  }
  set_active(std::nullopt);
  if (window)
    surface_.destroy_window();
}

// The log gets the host alone, while the event carries the full address.
void WebAppHub::page_loaded(const std::string& app_id, const std::string& url) {
  log_.info(kTargetWebApp, "Web App 页面载入：" + app_id + "（" + logged_host(url) + "）");
  emit_webapp_url(events_, app_id, url);
}

// Takes neither open_lock_ nor show_lock_, so it does not wait for an opening or clearing in
// progress.
void WebAppHub::window_destroyed() {
  {
    std::lock_guard lock(views_mutex_);
    views_.clear();
  }
  set_active(std::nullopt);
}

}  // namespace qm::app
