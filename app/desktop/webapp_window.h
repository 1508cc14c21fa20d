// app/desktop/webapp_window.h — the web-app window on GTK: the window "webapp" showing the
// program's page "#/webapp" (the bar) with one child web view per web app below it, in the
// sites' own web context under the data folder.
#pragma once

#include <filesystem>
#include <memory>

#include "qm/app/webapps/webapp_surface.h"
#include "qm/framework/site_views.h"
#include "qm/framework/window_manager.h"
#include "qm/platform/spawner.h"

namespace qm::app::desktop {

class WebAppWindow final : public WebAppSurface {
 public:
  // Borrows the windows and the spawner (for mailto: and tel: links); the sites keep their data
  // in `site_folder` ("data" and "cache" inside it).
  WebAppWindow(framework::WindowManager& windows, platform::Spawner& spawner,
               std::filesystem::path site_folder);
  ~WebAppWindow() override;

  void attach(WebAppSurfaceListener& listener) override { listener_ = &listener; }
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
  // The sites' context, made on first use. Main thread only.
  framework::SiteContext& sites();

  framework::WindowManager& windows_;
  platform::Spawner& spawner_;
  const std::filesystem::path site_folder_;
  WebAppSurfaceListener* listener_ = nullptr;
  std::unique_ptr<framework::SiteContext> sites_;
};

}  // namespace qm::app::desktop
