// app/webapps/recording_webapp_surface.h — the web-app window without a display, for tests and
// headless hosts: every request is recorded in order as a text, views keep the address they
// last loaded, and a test can make the window or a view fail to build.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qm/app/webapps/webapp_surface.h"

namespace qm::app {

class RecordingWebAppSurface final : public WebAppSurface {
 public:
  // The requests so far, oldest first: "build_window", "title <text>", "show_window",
  // "hide_window", "destroy_window", "clear_browsing_data", "create <id> <url>", and per view
  // "<request> <id>" for show, hide, focus, reload, close, "script <id> <script>" and
  // "load <id> <url>".
  std::vector<std::string> take();
  // The requests since the last take(), kept.
  std::vector<std::string> requests() const;
  // The next view creation fails with the text.
  void fail_next_view(std::string text);
  // A page of the app's view navigated: its address changes and the listener hears of the
  // load's start and finish.
  void navigate(const std::string& app_id, const std::string& url);
  // The window as the user sees it.
  bool window_visible() const;
  // The apps whose views are shown now (visible and not closed).
  std::vector<std::string> shown_views() const;

  void attach(WebAppSurfaceListener& listener) override;
  bool window_exists() override;
  Result<void, SurfaceError> build_window() override;
  void set_title(std::string title) override;
  void show_window() override;
  void hide_window() override;
  void destroy_window() override;
  Result<std::shared_ptr<WebAppView>, SurfaceError> create_view(const std::string& app_id,
                                                                const std::string& url) override;
  void clear_browsing_data() override;

 private:
  class View;
  struct ViewState {
    std::string url;
    bool visible = false;
    bool closed = false;
  };
  void note(std::string request);

  mutable std::mutex mutex_;
  WebAppSurfaceListener* listener_ = nullptr;
  std::vector<std::string> requests_;
  bool window_ = false;
  bool visible_ = false;
  std::optional<std::string> view_failure_;
  // Views of the current window by app id; a new window starts without any.
  std::map<std::string, ViewState> views_;
  unsigned generation_ = 0;
};

}  // namespace qm::app
