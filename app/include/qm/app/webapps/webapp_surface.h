// app/webapps/webapp_surface.h — what the web-app hub needs of the web-app window and its child
// web views. The desktop program implements it on GTK and WebKit; headless runs record it.
//
// Every request may be made from any thread. Requests that answer (building the window, creating
// a view, reading a view's address, clearing the browsing data) wait for the window's thread;
// the others do not. None of them is ever made while a leaf lock of the hub is held.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "qm/app/webapps/webapp_errors.h"
#include "qm/core/result.h"

namespace qm::app {

// One web app's child web view. A handle stays valid after the view is closed or its window is
// destroyed; its requests then do nothing.
class WebAppView {
 public:
  virtual ~WebAppView() = default;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Gives the view the keyboard focus.
  virtual void focus() = 0;
  virtual void reload() = 0;
  virtual void run_script(std::string script) = 0;
  virtual void load(std::string url) = 0;
  // Removes the view from its window and ends its page.
  virtual void close() = 0;
  // The address of the page now loaded; nullopt when it has none or the view is gone.
  virtual std::optional<std::string> current_url() = 0;
};

// What the window and its views report, on the window's thread.
class WebAppSurfaceListener {
 public:
  virtual ~WebAppSurfaceListener() = default;
  // A page of the app's view started or finished loading `url`.
  virtual void page_loaded(const std::string& app_id, const std::string& url) = 0;
  // The window was destroyed, with every view in it.
  virtual void window_destroyed() = 0;
};

class WebAppSurface {
 public:
  virtual ~WebAppSurface() = default;
  // Set once, before the first request.
  virtual void attach(WebAppSurfaceListener& listener) = 0;

  virtual bool window_exists() = 0;
  // Builds the web-app window, hidden; fails with the framework's text.
  virtual Result<void, SurfaceError> build_window() = 0;
  virtual void set_title(std::string title) = 0;
  // Shows the window, restores it when minimised and gives it the focus.
  virtual void show_window() = 0;
  virtual void hide_window() = 0;
  virtual void destroy_window() = 0;
  // A new child view of the window for the app, loading `url`, placed below the window's bar and
  // hidden; fails when there is no window or the view cannot be placed in it.
  virtual Result<std::shared_ptr<WebAppView>, SurfaceError> create_view(const std::string& app_id,
                                                                        const std::string& url) = 0;
  // Removes every cookie, storage and cache entry the web apps' pages left, whether or not a
  // window exists in this run; returns once they are gone.
  virtual void clear_browsing_data() = 0;
};

}  // namespace qm::app
