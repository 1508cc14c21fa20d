// platform/timers.h — one-shot delayed tasks on the monotonic clock.
#pragma once

#include <chrono>
#include <functional>

namespace qm::platform {

class Timers {
 public:
  virtual ~Timers() = default;

  // Runs the task once, no sooner than `delay` from now. Never runs it on the calling stack.
  virtual void run_after(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Runs the tasks on the GLib default main context (the window event loop's thread), where the
// GTK clipboard must be used. Tasks run only while that loop runs.
class MainLoopTimers final : public Timers {
 public:
  void run_after(std::chrono::milliseconds delay, std::function<void()> task) override;
};

}  // namespace qm::platform
