// app/command/runtime.h — the asynchronous runtime of task commands and its blocking pool.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>

namespace qm::app {

// A move-only unit of work.
class Job {
 public:
  template <class F>
  explicit Job(F&& f) : impl_(std::make_unique<Impl<std::decay_t<F>>>(std::forward<F>(f))) {}
  Job(Job&&) noexcept = default;
  Job& operator=(Job&&) noexcept = default;

  void operator()() { impl_->run(); }

 private:
  struct Base {
    virtual ~Base() = default;
    virtual void run() = 0;
  };
  template <class F>
  struct Impl final : Base {
    explicit Impl(F&& f) : f(std::move(f)) {}
    void run() override { f(); }
    F f;
  };
  std::unique_ptr<Base> impl_;
};

// Worker threads for task commands and a larger pool for the work that waits on the outside
// world, so that a waiting job never holds a task thread. Jobs are detached: nobody joins them.
// A job that throws ends only itself (its call is answered by its reply handle).
class Runtime {
 public:
  Runtime(std::size_t task_threads, std::size_t blocking_threads);
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;
  // Waits for the jobs already posted, then stops the threads.
  ~Runtime();

  // Runs the job on a task thread.
  void post_task(Job job);
  // Runs the job on the blocking pool.
  void post_blocking(Job job);
  // Waits until every posted job has ended; no job may be posted meanwhile from outside.
  void drain();

 private:
  struct Pools;
  std::unique_ptr<Pools> pools_;
};

}  // namespace qm::app
