/*
 * Carries out requests on one GTK window and the web views inside it, whichever thread they come
 * from. Requests that need no answer go through run_on_main; those with an answer go through
 * on_main_wait, which holds a worker until the main thread has done the work. The window is found
 * by its label in each request, not kept as a pointer, so a title, show or hide that comes after
 * its destruction does nothing. build_window has to succeed before create_view can place a view.
 */
#include "webapp_window.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <future>
#include <type_traits>

#include "qm/framework/main_thread.h"
#include "qm/platform/openers.h"
#include "qm/ui/page_tokens.h"

namespace qm::app::desktop {
namespace {

constexpr std::string_view kLabel = "webapp";

framework::WindowSpec webapp_spec() {
  framework::WindowSpec s;
  s.label = std::string(kLabel);
  s.url = "index.html#/webapp";
  s.title = "Web Apps · Quivermarsh";
  s.width = 1120;
  s.height = 760;
  s.min_width = 720;
  s.min_height = 480;
  s.centered = true;
  s.visible = false;
  s.child_views = true;
  return s;
}

// Runs the work on the main thread and answers its result; on the main thread it runs at once.
// A worker waits; the main thread never waits for anyone.
template <class F>
auto on_main_wait(F&& work) -> std::invoke_result_t<F> {
  // Posting from the main thread and then waiting would hang: the task could only run on the
  // thread that is blocked on it.
  if (framework::on_main_thread())
    return work();
  using R = std::invoke_result_t<F>;
  // Shared with the task, because the worker may wake and leave this function while the main
  // thread is still inside set_value; the task's own reference keeps the promise alive until then.
  auto promise = std::make_shared<std::promise<R>>();
  auto answer = promise->get_future();
  framework::post_to_main([promise, work = std::forward<F>(work)]() mutable {
    if constexpr (std::is_void_v<R>) {
      work();
      promise->set_value();
    } else {
      promise->set_value(work());
    }
  });
  return answer.get();
}

// A weak reference to a view, shared by the handle and the requests it posted, so that a
// request still queued when the handle goes finds its reference intact.
using ViewRef = std::shared_ptr<GWeakRef>;

ViewRef view_ref(WebKitWebView* view) {
  // On the heap because GObject records the address of a GWeakRef, which must not move between
  // init and clear.
  auto* ref = new GWeakRef;
  g_weak_ref_init(ref, view);
  return ViewRef(ref, [](GWeakRef* r) {
    // Clearing takes this address off the view's records; freeing it first would leave the view
    // pointing at dead memory.
    g_weak_ref_clear(r);
    delete r;
  });
}

// One app's view, held weakly: once GTK destroyed it (closed, or its window destroyed) every
// request does nothing.
class SiteView final : public WebAppView {
 public:
  explicit SiteView(WebKitWebView* view) : ref_(view_ref(view)) {}

  void show() override {
    with_view([](WebKitWebView* v) { gtk_widget_show(GTK_WIDGET(v)); });
  }
  void hide() override {
    with_view([](WebKitWebView* v) { gtk_widget_hide(GTK_WIDGET(v)); });
  }
  void focus() override {
    with_view([](WebKitWebView* v) { gtk_widget_grab_focus(GTK_WIDGET(v)); });
  }
  void reload() override { with_view(webkit_web_view_reload); }
  void run_script(std::string script) override {
    with_view([script](WebKitWebView* v) {
      // The length is passed, so a NUL inside the script does not cut it short. With no callback
      // given, the script's result and its errors are dropped.
      webkit_web_view_evaluate_javascript(v, script.c_str(), static_cast<gssize>(script.size()),
                                          nullptr, nullptr, nullptr, nullptr, nullptr);
    });
  }
  void load(std::string url) override {
    with_view([url](WebKitWebView* v) { webkit_web_view_load_uri(v, url.c_str()); });
  }
  void close() override {
    with_view([](WebKitWebView* v) { gtk_widget_destroy(GTK_WIDGET(v)); });
  }
  std::optional<std::string> current_url() override {
    return on_main_wait([ref = ref_]() -> std::optional<std::string> {
      auto* v = static_cast<WebKitWebView*>(g_weak_ref_get(ref.get()));
      if (v == nullptr)
        return std::nullopt;
      const char* uri = webkit_web_view_get_uri(v);
      std::optional<std::string> out;
      // The view owns the text, so it is copied before the unref below. A view without an address
      // answers nullopt, just like a view that is gone.
      if (uri != nullptr && *uri != '\0')
        out = uri;
      g_object_unref(v);
      return out;
    });
  }

 private:
  template <class F>
  void with_view(F op) {
    framework::run_on_main([ref = ref_, op] {
      // This yields a strong reference or null. The reference keeps the view valid while op runs,
      // even when op destroys the widget as close() does, and has to be given back afterwards or
      // the view would never be freed.
      auto* v = static_cast<WebKitWebView*>(g_weak_ref_get(ref.get()));
      if (v == nullptr)
        return;
      op(v);
      g_object_unref(v);
    });
  }

  ViewRef ref_;
};

}  // namespace

WebAppWindow::WebAppWindow(framework::WindowManager& windows, platform::Spawner& spawner,
                           std::filesystem::path site_folder)
    : windows_(windows), spawner_(spawner), site_folder_(std::move(site_folder)) {}

WebAppWindow::~WebAppWindow() = default;

framework::SiteContext& WebAppWindow::sites() {
  // No lock guards this check, so both callers, create_view and clear_browsing_data, get here on
  // the main thread.
  if (!sites_)
    sites_ = std::make_unique<framework::SiteContext>(
        framework::WebsiteDataFolders{site_folder_ / "data", site_folder_ / "cache"},
        std::string(ui::page_tokens()));
  return *sites_;
}

bool WebAppWindow::window_exists() {
  return on_main_wait([this] { return windows_.find(kLabel) != nullptr; });
}

Result<void, SurfaceError> WebAppWindow::build_window() {
  return on_main_wait([this]() -> Result<void, SurfaceError> {
    if (auto error = windows_.create(webapp_spec()))
      return fail(SurfaceError::framework(*error));
    windows_.find(kLabel)->set_handlers({.close_requested =
                                             [this] {
                                               // Closing only hides: every page stays loaded.
                                               if (auto* w = windows_.find(kLabel))
                                                 w->hide();
                                               return true;
                                             },
                                         .focus_lost = {},
                                         .destroyed =
                                             [this] {
                                               if (listener_ != nullptr)
                                                 listener_->window_destroyed();
                                             }});
    return {};
  });
}

void WebAppWindow::set_title(std::string title) {
  framework::run_on_main([this, title = std::move(title)] {
    if (auto* w = windows_.find(kLabel))
      w->set_title(title);
  });
}

void WebAppWindow::show_window() {
  framework::run_on_main([this] {
    if (auto* w = windows_.find(kLabel)) {
      // Shown first, since a hidden window cannot take the focus.
      w->show();
      w->unminimize();
      w->focus();
    }
  });
}

void WebAppWindow::hide_window() {
  framework::run_on_main([this] {
    if (auto* w = windows_.find(kLabel))
      w->hide();
  });
}

void WebAppWindow::destroy_window() {
  framework::run_on_main([this] { windows_.destroy(kLabel); });
}

Result<std::shared_ptr<WebAppView>, SurfaceError> WebAppWindow::create_view(
    const std::string& app_id, const std::string& url) {
  // Capturing app_id and url by reference holds only because the caller stays in on_main_wait
  // until the work is done. The page_load hook runs later, so it takes its own copy of app_id.
  return on_main_wait([&]() -> Result<std::shared_ptr<WebAppView>, SurfaceError> {
    framework::Window* window = windows_.find(kLabel);
    if (window == nullptr)
      return fail(SurfaceError::no_window());
    framework::SiteViewHooks hooks{.page_load =
                                       [this, app_id](const std::string& loaded) {
                                         if (listener_ != nullptr)
                                           listener_->page_loaded(app_id, loaded);
                                       },
                                   .hand_over =
                                       [this](const std::string& link) {
                                         (void)platform::open_link(
                                             spawner_, link);  // a failure opens nothing, as asked
                                       }};
    WebKitWebView* view = sites().add_view(*window, url, std::move(hooks));
    if (view == nullptr)
      return fail(SurfaceError::no_place());
    // The handle holds the view only weakly: dropping it leaves the page in the window, and
    // close() is what removes it.
    return std::shared_ptr<WebAppView>(std::make_shared<SiteView>(view));
  });
}

void WebAppWindow::clear_browsing_data() {
  // Waiting here would block the thread that has to do the clearing, so a call on the main thread
  // returns without learning when it is finished.
  if (framework::on_main_thread()) {
    sites().clear_all({});
    return;
  }
  // on_main_wait would not do: it answers once clear_all returns, whereas this promise is
  // fulfilled by clear_all's callback. That callback may run only once, as a second set_value
  // throws.
  auto cleared = std::make_shared<std::promise<void>>();
  auto done = cleared->get_future();
  framework::post_to_main(
      [this, cleared] { sites().clear_all([cleared] { cleared->set_value(); }); });
  done.wait();
}

}  // namespace qm::app::desktop
