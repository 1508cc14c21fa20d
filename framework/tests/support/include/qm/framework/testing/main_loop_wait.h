// framework/testing/main_loop_wait.h — runs the GLib main loop of the calling thread until a
// condition holds (or for a span), for tests whose windows, web views, tray and shortcuts answer
// only through that loop.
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

// Runs the loop for `span` whatever happens, for the checks that something does not arrive.
inline void pump_main_loop_for(std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end)
    if (!g_main_context_iteration(nullptr, FALSE))
      g_usleep(1000);
}

}  // namespace qm::framework::testing
