// app/shell/sleeper.h — the monotonic clock and pausing of background threads, behind
// interfaces so that tests move time instead of waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qm::app::shell {

class Sleeper {
 public:
  virtual ~Sleeper() = default;
  // Returns after `pause` has passed on the monotonic clock.
  virtual void sleep(std::chrono::milliseconds pause) = 0;
};

// The real ones: std::this_thread::sleep_for and std::chrono::steady_clock.
class ThreadSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds pause) override;
};

// A real sleeper that an owner can wake for good: once stop() was called, every sleep returns at
// once, so that a thread pausing between steps ends without waiting out its pause.
class StoppableSleeper final : public Sleeper {
 public:
  void sleep(std::chrono::milliseconds pause) override;
  void stop();
  bool stopped() const;

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  bool stopped_ = false;
};

}  // namespace qm::app::shell
