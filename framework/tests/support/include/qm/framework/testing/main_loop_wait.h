// framework/testing/main_loop_wait.h — runs the GLib main loop of the calling thread until a
// condition holds, for tests whose windows and web views answer only through that loop.
#pragma once

#include <glib.h>

#include <chrono>
#include <functional>

namespace qm::framework::testing {

// True once `done` holds; false when it still does not after `limit`, a bound that only stops a
// hung test.
inline bool wait_on_main_loop(const std::function<bool()>& done,
                              std::chrono::seconds limit = std::chrono::seconds(60)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < deadline)
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
  return done();
}

}  // namespace qm::framework::testing
