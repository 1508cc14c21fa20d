/*
 * Models a web app window and its views in memory and logs accepted requests as text, so that a
 * caller can inspect what was asked for. The surface and its view handles share one mutex, the
 * views_ map and the generation counter. A window must be built before views can be created, and
 * destroying it clears the views and raises the generation, which turns older handles into no-ops.
 * The attached listener hears of page loads and of the window's end.
 */
#include "qm/app/webapps/recording_webapp_surface.h"

#include <utility>

namespace qm::app {

// A handle that reaches its view only while the window that made it lives.
class RecordingWebAppSurface::View final : public WebAppView {
 public:
  // Holds a plain reference, so the surface must outlive its handles. The generation is the one in
  // force when the view was created.
  View(RecordingWebAppSurface& surface, std::string app_id, unsigned generation)
      : surface_(surface), app_id_(std::move(app_id)), generation_(generation) {}

  void show() override {
    change("show", [](ViewState& v) { v.visible = true; });
  }
  void hide() override {
    change("hide", [](ViewState& v) { v.visible = false; });
  }
  void focus() override {
    // Changes no state; the request is only logged.
    change("focus", [](ViewState&) {});
  }
  void reload() override {
    change("reload", [](ViewState&) {});
  }
  void close() override {
    // The entry stays in the map marked closed, so later requests through the handle, a second
    // close included, are dropped and not logged.
    change("close", [](ViewState& v) {
      v.closed = true;
      v.visible = false;
    });
  }
  void run_script(std::string script) override {
    change(
        "script", [](ViewState&) {}, " " + script);
  }
  void load(std::string url) override {
    change(
        "load", [&url](ViewState& v) { v.url = url; }, " " + url);
  }
  std::optional<std::string> current_url() override {
    std::lock_guard lock(surface_.mutex_);
    const auto it = surface_.views_.find(app_id_);
    if (generation_ != surface_.generation_ || it == surface_.views_.end() || it->second.closed)
      return std::nullopt;
    return it->second.url;
  }

 private:
  // State change and log entry happen under one lock, so a reader never sees one without the
  // other. show() on app "mail" logs "show mail"; an extra text brings its own leading space.
  template <class F>
  void change(const char* request, F&& apply, std::string extra = {}) {
    std::lock_guard lock(surface_.mutex_);
    const auto it = surface_.views_.find(app_id_);
    // The generation is compared as well as the id: after the window is destroyed and built again,
    // a new view may carry the same app_id, and a handle with generation 0 must not reach a view
    // of generation 1.
    if (generation_ != surface_.generation_ || it == surface_.views_.end() || it->second.closed)
      return;
    apply(it->second);
    surface_.requests_.push_back(std::string(request) + " " + app_id_ + extra);
  }

  RecordingWebAppSurface& surface_;
  std::string app_id_;
  unsigned generation_;
};

std::vector<std::string> RecordingWebAppSurface::take() {
  std::lock_guard lock(mutex_);
  // Returns the log and leaves it empty, so each request is handed out once; requests() copies the
  // log and leaves it in place.
  return std::exchange(requests_, {});
}

std::vector<std::string> RecordingWebAppSurface::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void RecordingWebAppSurface::fail_next_view(std::string text) {
  std::lock_guard lock(mutex_);
  // Arms one failure; a second call before it is used replaces the text.
  view_failure_ = std::move(text);
}

void RecordingWebAppSurface::navigate(const std::string& app_id, const std::string& url) {
  WebAppSurfaceListener* listener = nullptr;
  {
    std::lock_guard lock(mutex_);
    const auto it = views_.find(app_id);
    // For an unknown or closed view the url stays as it is and the listener is not told.
    if (it == views_.end() || it->second.closed)
      return;
    it->second.url = url;
    listener = listener_;
  }
  if (listener != nullptr) {
    listener->page_loaded(app_id, url);
    listener->page_loaded(app_id, url);
  }
}

bool RecordingWebAppSurface::window_visible() const {
  std::lock_guard lock(mutex_);
  return window_ && visible_;
}

std::vector<std::string> RecordingWebAppSurface::shown_views() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [id, view] : views_)
    if (view.visible && !view.closed)
      out.push_back(id);
  return out;
}

// Takes the lock itself, so it must be called without holding it. It does not look at the window:
// titles and clearing requests are logged even when none exists.
void RecordingWebAppSurface::note(std::string request) {
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(request));
}

void RecordingWebAppSurface::attach(WebAppSurfaceListener& listener) {
  std::lock_guard lock(mutex_);
  listener_ = &listener;
}

bool RecordingWebAppSurface::window_exists() {
  std::lock_guard lock(mutex_);
  return window_;
}

Result<void, SurfaceError> RecordingWebAppSurface::build_window() {
  std::lock_guard lock(mutex_);
  window_ = true;
  // A newly built window starts hidden, and show_window has to follow before window_visible() is
  // true.
  visible_ = false;
  requests_.push_back("build_window");
  return {};
}

void RecordingWebAppSurface::set_title(std::string title) {
  note("title " + title);
}

void RecordingWebAppSurface::show_window() {
  std::lock_guard lock(mutex_);
  if (!window_)
    return;
  visible_ = true;
  requests_.push_back("show_window");
}

void RecordingWebAppSurface::hide_window() {
  std::lock_guard lock(mutex_);
  if (!window_)
    return;
  visible_ = false;
  requests_.push_back("hide_window");
}

void RecordingWebAppSurface::destroy_window() {
  WebAppSurfaceListener* listener = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!window_)
      return;
    window_ = visible_ = false;
    views_.clear();
    // Invalidates the handles still held by callers, which cannot be reached from here.
    ++generation_;
    requests_.push_back("destroy_window");
    listener = listener_;
  }
  // Called after the lock is released, so the listener may call back into the surface without
  // blocking on its mutex.
  if (listener != nullptr)
    listener->window_destroyed();
}

Result<std::shared_ptr<WebAppView>, SurfaceError> RecordingWebAppSurface::create_view(
    const std::string& app_id, const std::string& url) {
  std::lock_guard lock(mutex_);
  if (!window_)
    return fail(SurfaceError::no_window());
  // Tested after the window check, so a call without a window leaves the armed failure for the
  // next one. The exchange disarms it, and no view or log entry is made.
  if (view_failure_)
    return fail(SurfaceError::framework(*std::exchange(view_failure_, std::nullopt)));
  // Replaces an earlier entry for the same app_id, a closed one too. Within one generation, older
  // handles for that id then act on the new state.
  views_[app_id] = ViewState{url, false, false};
  requests_.push_back("create " + app_id + " " + url);
  return std::shared_ptr<WebAppView>(std::make_shared<View>(*this, app_id, generation_));
}

void RecordingWebAppSurface::clear_browsing_data() {
  note("clear_browsing_data");
}

}  // namespace qm::app
