/*
 * Reads and switches start at login through the platform layer, turning its failures into
 * kInternal errors for the caller.
 */
#include "qm/app/about/autostart_commands.h"

#include <string>
#include <utility>

namespace qm::app {

Result<bool, CmdError> autostart_get(AutostartService& service) {
  auto state = platform::autostart_read(service.autostart);
  if (!state.ok())
    return CmdError{ErrorCode::kInternal, state.error().message()};
  return state.value();
}

Result<bool, CmdError> autostart_set(AutostartService& service, bool enabled) {
  auto now = platform::autostart_switch(service.autostart, enabled);
  if (!now.ok()) {
    service.log.warn(kCommandsLogTarget, now.error().log_text());
    return CmdError{ErrorCode::kInternal, now.error().message()};
  }
  service.log.info(kCommandsLogTarget, std::string(now.value() ? "开启" : "关闭") + "开机自启");
  // The answer and the log line both use the state reported by the switch, not the requested flag.
  return now.value();
}

}  // namespace qm::app
