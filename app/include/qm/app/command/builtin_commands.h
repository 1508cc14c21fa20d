// app/command/builtin_commands.h — the commands the dispatcher handles itself.
#pragma once

#include "qm/app/command/app_handle.h"
#include "qm/app/command/result_writer.h"

namespace qm::app {

// Shows and focuses the main window (hiding the quick panel); answers null, never fails.
Nothing builtin_open_main_window(AppHandle& app);
// Moves the shown web app one step forward in its history; answers null, never fails.
Nothing builtin_webapp_forward(AppHandle& app);

}  // namespace qm::app
