// app/about/program_wipe_steps.h — the hubs' parts of the local wipe, the same for the desktop
// program, qm-invoke and the interface's test host.
#pragma once

#include "qm/app/about/about_services.h"
#include "qm/app/command/state_registry.h"

namespace qm::app {

// Each step finds its hub in `states` when it runs, not when the steps are made, so a program
// may build the steps before all of its subsystems are registered; a hub that is not
// registered is skipped. `states` must outlive the steps.
WipeSteps program_wipe_steps(const StateRegistry& states);

}  // namespace qm::app
