// app/desktop/desktop_shell.h — the program's windows, the shell actions commands reach, and
// event delivery to the pages.
#pragma once

#include <optional>
#include <string>

#include "qm/app/command/app_handle.h"
#include "qm/app/events/event_sink.h"
#include "qm/framework/window_manager.h"

namespace qm::app::desktop {

// Builds the panel, then the main window, both hidden. Returns the framework's error text.
std::optional<std::string> create_windows(framework::WindowManager& windows);

class DesktopShell final : public ShellActions {
 public:
  explicit DesktopShell(framework::WindowManager& windows) : windows_(windows) {}
  void show_main_window() override;
  // The program has no web-app window yet: nothing to move.
  void webapp_forward() override {}
  void hide_panel_window();

 private:
  framework::WindowManager& windows_;
};

class WindowEventSink final : public EventSink {
 public:
  explicit WindowEventSink(framework::WindowManager& windows) : windows_(windows) {}
  void emit(std::string_view name, std::string payload_json,
            std::optional<std::string_view> label) override;

 private:
  framework::WindowManager& windows_;
};

}  // namespace qm::app::desktop
