// app/desktop/app_setup.h — the program's start-up step, run once on the main thread when the
// event loop starts.
#pragma once

#include <optional>
#include <string>

#include "program.h"

namespace qm::app::desktop {

// Resolves the data folder, loads the settings, switches launch at login on at the first run,
// opens the vault locked, registers the shared states in order, builds the windows, starts the
// background threads and shows the main window only when there is no vault yet. Answers the
// error that ends start-up; a vault that cannot be opened or a thread that cannot be created
// stops the program itself with its fixed text.
std::optional<std::string> app_setup(Program& program);

// Ends the process: the threads started so far are stopped and joined, then the text goes to
// the log and to standard error, exit status 1. Called on the main thread during start-up.
[[noreturn]] void stop_program(Program& program, const std::string& text);

}  // namespace qm::app::desktop
