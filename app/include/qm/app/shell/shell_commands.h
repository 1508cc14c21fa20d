// app/shell/shell_commands.h — the window shell's own commands.
#pragma once

#include "qm/app/command/app_handle.h"
#include "qm/app/command/result_writer.h"

namespace qm::app {

// The panel's page was dismissed: hides the quick panel. Answers null, never fails.
Nothing hide_panel(AppHandle& app);

}  // namespace qm::app
