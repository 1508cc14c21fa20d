// app/about/autostart_commands.h — launch at login as the settings page switches it.
#pragma once

#include "qm/app/command/cmd_error.h"
#include "qm/app/hubs/command_log.h"
#include "qm/core/result.h"
#include "qm/platform/autostart.h"

namespace qm::app {

// What the launch-at-login commands use, registered once at start-up.
struct AutostartService {
  platform::Autostart& autostart;
  CommandLog& log;
};

// Whether launch at login is on; "internal" with the cause when the state cannot be read.
Result<bool, CmdError> autostart_get(AutostartService& service);

// Switches launch at login and answers the state read back afterwards; "internal" only when the
// switch failed and the state read back is not the one asked for. The switch is logged.
Result<bool, CmdError> autostart_set(AutostartService& service, bool enabled);

}  // namespace qm::app
