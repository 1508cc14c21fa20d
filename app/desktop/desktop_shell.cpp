#include "desktop_shell.h"

namespace qm::app::desktop {

std::optional<std::string> create_windows(framework::WindowManager& windows) {
  framework::WindowSpec panel;
  panel.label = "panel";
  panel.url = "index.html#/panel";
  panel.title = "Quivermarsh";
  panel.width = 380;
  panel.height = 560;
  panel.resizable = false;
  panel.decorated = false;
  panel.always_on_top = true;
  panel.skip_taskbar = true;
  panel.take_focus = false;
  panel.visible = false;
  if (auto error = windows.create(panel))
    return error;

  framework::WindowSpec main;
  main.label = "main";
  main.url = "index.html#/main";
  main.title = "Quivermarsh";
  main.width = 1180;
  main.height = 760;
  main.min_width = 960;
  main.min_height = 600;
  main.visible = false;
  if (auto error = windows.create(main))
    return error;
  // Closing the main window only hides it; the program lives on in the notification area.
  windows.find("main")->set_handlers({.close_requested =
                                          [&windows] {
                                            if (auto* w = windows.find("main"))
                                              w->hide();
                                            return true;
                                          },
                                      .focus_lost = {},
                                      .destroyed = {}});
  return std::nullopt;
}

void DesktopShell::hide_panel_window() {
  if (auto* panel = windows_.find("panel"))
    panel->hide();
}

void DesktopShell::show_main_window() {
  hide_panel_window();
  if (auto* main = windows_.find("main")) {
    main->unminimize();
    main->show();
    main->focus();
  }
}

void WindowEventSink::emit(std::string_view name, std::string payload_json,
                           std::optional<std::string_view> label) {
  windows_.emit(std::string(name), std::move(payload_json),
                label ? std::optional<std::string>(std::string(*label)) : std::nullopt);
}

}  // namespace qm::app::desktop
