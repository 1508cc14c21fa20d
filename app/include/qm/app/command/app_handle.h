// app/command/app_handle.h — the application handle every command may take: the desktop
// shell's actions and the event channel to the windows.
#pragma once

#include <string>

#include "qm/app/events/event_sink.h"

namespace qm::app {

// The actions of the desktop shell that commands reach directly. The desktop program implements
// them on its windows; headless runs use a recording implementation.
class ShellActions {
 public:
  virtual ~ShellActions() = default;
  // Hides the quick panel, then unminimizes, shows and focuses the main window; does nothing
  // when there is no main window.
  virtual void show_main_window() = 0;
  // Moves the web-app view now shown one step forward in its history; does nothing when no web
  // app is shown.
  virtual void webapp_forward() = 0;
  // Hides the quick panel; does nothing when there is no panel.
  virtual void hide_panel_window() = 0;
  // Opens the preview window on the file item `id`, or tells the open one to show it and brings
  // it forward; returns without waiting for the window.
  virtual void preview_window_open(const std::string& id) = 0;
};

class AppHandle {
 public:
  AppHandle(ShellActions& shell, EventSink& events) : shell_(shell), events_(events) {}

  ShellActions& shell() const { return shell_; }
  EventSink& events() const { return events_; }

 private:
  ShellActions& shell_;
  EventSink& events_;
};

}  // namespace qm::app
