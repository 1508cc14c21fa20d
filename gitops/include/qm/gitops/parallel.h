// gitops/parallel.h — the worker pool of repository batches: jobs start in list order on a
// fixed number of threads; results are applied on the calling thread as they arrive.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace qm::gitops {

// Runs `work(job)` for every job on min(workers, jobs.size()) threads (at least one) and calls
// `apply(index, result)` on the calling thread for each result in completion order. Returns
// when every job is done and every thread has ended.
template <class Job, class Work, class Apply>
void parallel_run(const std::vector<Job>& jobs, std::size_t workers, Work work, Apply apply) {
  if (jobs.empty())
    return;
  using R = decltype(work(jobs.front()));
  std::atomic<std::size_t> next{0};
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<std::pair<std::size_t, R>> results;
  const std::size_t count = std::clamp<std::size_t>(workers, 1, jobs.size());
  std::vector<std::jthread> threads;
  threads.reserve(count);
  for (std::size_t t = 0; t < count; ++t) {
    threads.emplace_back([&] {
      for (std::size_t i = next.fetch_add(1); i < jobs.size(); i = next.fetch_add(1)) {
        R r = work(jobs[i]);
        std::lock_guard lock(mutex);
        results.emplace_back(i, std::move(r));
        ready.notify_one();
      }
    });
  }
  for (std::size_t received = 0; received < jobs.size(); ++received) {
    std::unique_lock lock(mutex);
    ready.wait(lock, [&] { return !results.empty(); });
    auto [index, result] = std::move(results.front());
    results.pop_front();
    lock.unlock();
    apply(index, std::move(result));
  }
}

}  // namespace qm::gitops
