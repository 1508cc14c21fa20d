#include "qm/app/command/runtime.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "qm/core/util/stack_scrub.h"

namespace qm::app {

struct Runtime::Pools {
  Pools(std::size_t tasks, std::size_t blocking) : task_pool(tasks), blocking_pool(blocking) {}
  boost::asio::thread_pool task_pool;
  boost::asio::thread_pool blocking_pool;
  std::mutex mutex;
  std::condition_variable idle;
  std::size_t in_flight = 0;

  // The job is released before it counts as done: a failed job's reply answers the call from
  // the job's destructor, and drain() promises that every call has been answered.
  static void run_and_release(Job job) {
    try {
      job();
    } catch (...) {
      // A job's failure is its own: the reply it owns answers the call when it is released.
    }
  }

  void post(boost::asio::thread_pool& pool, Job job) {
    {
      std::lock_guard lock(mutex);
      ++in_flight;
    }
    boost::asio::post(pool, [this, job = std::move(job)]() mutable {
      run_and_release(std::move(job));
      // The job and what its destructors did are gone now; a command's secrets passed through
      // these frames.
      scrub_stack();
      std::lock_guard lock(mutex);
      if (--in_flight == 0)
        idle.notify_all();
    });
  }
};

Runtime::Runtime(std::size_t task_threads, std::size_t blocking_threads)
    : pools_(std::make_unique<Pools>(task_threads, blocking_threads)) {}

Runtime::~Runtime() {
  drain();
  pools_->task_pool.join();
  pools_->blocking_pool.join();
}

void Runtime::post_task(Job job) {
  pools_->post(pools_->task_pool, std::move(job));
}

void Runtime::post_blocking(Job job) {
  pools_->post(pools_->blocking_pool, std::move(job));
}

void Runtime::drain() {
  std::unique_lock lock(pools_->mutex);
  pools_->idle.wait(lock, [this] { return pools_->in_flight == 0; });
}

}  // namespace qm::app
