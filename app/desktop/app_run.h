// app/desktop/app_run.h — the whole of the process entry.
#pragma once

namespace qm::app::desktop {

// Builds the program's context on a thread with an 8 MiB stack, then the application (one
// instance per session: a second start shows the running one's main window and ends), and runs
// the event loop until the program is asked to quit. Answers the exit status.
int app_run(int argc, char** argv);

}  // namespace qm::app::desktop
