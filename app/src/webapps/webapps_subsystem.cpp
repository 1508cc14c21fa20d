/*
 * Owns the hub and registers that one object under two types, so both lookups share its state.
 */
#include "qm/app/webapps/webapps_subsystem.h"

namespace qm::app {

WebAppsSubsystem::WebAppsSubsystem(const WebAppsSubsystemDeps& deps)
    : hub_(deps.state, deps.events, deps.shell, deps.surface, deps.log) {
  deps.states.manage<WebAppHub>(hub_);
  deps.states.manage<WebAppWindowSignals>(hub_);
}

}  // namespace qm::app
