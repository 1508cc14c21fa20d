/*
 * Runs one job at a time on a helper thread, or in the caller's when none could be started. run()
 * hands a job over through job_ and busy_ under mutex_, serve() takes it and clears busy_
 * afterwards, and one condition variable announces these changes.
 */
#include "qm/core/util/beside_thread.h"

#include <system_error>
#include <utility>

namespace qm {

BesideThread::BesideThread() {
  try {
    thread_ = std::thread([this] { serve(); });
  } catch (const std::system_error&) {
    // Without a thread the jobs are done in place; the work is the same, only not beside.
  }
}

BesideThread::~BesideThread() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    stopping_ = true;
  }
  changed_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

void BesideThread::run(std::function<void()> job) {
  if (!thread_.joinable()) {
    job();
    return;
  }
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    job_ = std::move(job);
    busy_ = true;
  }
  changed_.notify_all();
}

void BesideThread::wait() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
}

void BesideThread::serve() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || stopping_; });
    // Leaves only with no job pending, so one handed over earlier is still done.
    if (!busy_)
      return;
    std::function<void()> job = std::move(job_);
    // The job runs unlocked while busy_ stays true, which holds back run() and wait() until it
    // ends.
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    changed_.notify_all();
  }
}

}  // namespace qm
