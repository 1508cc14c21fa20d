// app/webapps/webapps_subsystem.h — the web apps as start-up wires them: the hub of the web-app
// window, registered as WebAppHub (the web-app commands) and WebAppWindowSignals (the change
// notifier). No thread of its own: the window and its views are built on first use, on the main
// thread.
#pragma once

#include "qm/app/command/app_handle.h"
#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/state/app_state.h"
#include "qm/app/webapps/webapp_hub.h"
#include "qm/app/webapps/webapp_surface.h"

namespace qm::app {

struct WebAppsSubsystemDeps {
  AppState& state;
  EventSink& events;
  ShellActions& shell;
  // The web-app window, or its recording stand-in where there is no display.
  WebAppSurface& surface;
  CommandLog& log;
  StateRegistry& states;
};

class WebAppsSubsystem {
 public:
  // Registers WebAppHub and WebAppWindowSignals.
  explicit WebAppsSubsystem(const WebAppsSubsystemDeps& deps);
  WebAppsSubsystem(const WebAppsSubsystem&) = delete;
  WebAppsSubsystem& operator=(const WebAppsSubsystem&) = delete;

  WebAppHub& hub() { return hub_; }

 private:
  WebAppHub hub_;
};

}  // namespace qm::app
