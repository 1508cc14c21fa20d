#include <glib.h>

#include <algorithm>
#include <memory>

#include "qm/platform/timers.h"

namespace qm::platform {
namespace {

gboolean run_task(gpointer data) {
  auto* task = static_cast<std::function<void()>*>(data);
  // No exception may cross back into GLib.
  try {
    (*task)();
  } catch (...) {
  }
  return G_SOURCE_REMOVE;
}

void free_task(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void MainLoopTimers::run_after(std::chrono::milliseconds delay, std::function<void()> task) {
  auto owned = std::make_unique<std::function<void()>>(std::move(task));
  // g_timeout_add_full attaches to the default context and is safe from any thread; its
  // timeouts run on the monotonic clock.
  g_timeout_add_full(G_PRIORITY_DEFAULT,
                     static_cast<guint>(std::clamp<std::int64_t>(delay.count(), 0, G_MAXUINT)),
                     run_task, owned.release(), free_task);
}

}  // namespace qm::platform
