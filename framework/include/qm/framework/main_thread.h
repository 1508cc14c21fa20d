// framework/main_thread.h — running work on the thread of the window event loop.
#pragma once

#include <functional>

namespace qm::framework {

// Queues the closure to run once on the main loop's thread, in the order posted. May be called
// from any thread; never waits. Exceptions thrown by the closure are caught and dropped there.
void post_to_main(std::function<void()> work);

// Runs the closure at once on the main loop's thread and queues it from any other, so that the
// work asked from one thread runs in the order asked.
void run_on_main(std::function<void()> work);

// True on the thread that runs the main loop.
bool on_main_thread();

// Records the calling thread as the main loop's thread; called once by the application.
void mark_main_thread();

}  // namespace qm::framework
