// core/util/ordered_work.h — numbered pieces of work done on a few helper threads and by the
// caller, their results taken by the caller strictly in order as each becomes ready: the
// chunks of a file opened side by side while the caller hashes them from the first on.
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace qm {

// Calls `work(i)` once for each i below `count`, on up to `helpers` threads besides the caller
// (fewer when no more can be started), and `take(i, result)` on the caller for i = 0, 1, … in
// order. When `take` answers false, no piece not yet begun is begun and nothing more is taken.
// Returns once every helper has ended. `work` and `take` must not throw.
template <class Result, class Work, class Take>
void ordered_work(std::size_t count, std::size_t helpers, Work work, Take take) {
  std::vector<std::optional<Result>> done(count);
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stopped{false};
  std::mutex mutex;
  std::condition_variable ready;

  // Takes the next piece nobody has begun and does it; false when none is left.
  const auto do_one = [&]() -> bool {
    const std::size_t i = next.fetch_add(1);
    if (i >= count || stopped.load())
      return false;
    Result result = work(i);
    {
      std::lock_guard lock(mutex);
      done[i].emplace(std::move(result));
    }
    ready.notify_all();
    return true;
  };

  std::vector<std::thread> threads;
  for (std::size_t h = 0; h < std::min(helpers, count > 0 ? count - 1 : 0); ++h) {
    try {
      threads.emplace_back([&] {
        while (do_one()) {
        }
      });
    } catch (const std::system_error&) {
      break;  // the caller does the pieces no helper takes
    }
  }

  for (std::size_t i = 0; i < count; ++i) {
    std::unique_lock lock(mutex);
    while (!done[i]) {
      lock.unlock();
      const bool did = do_one();
      lock.lock();
      if (!did)
        ready.wait(lock, [&] { return done[i].has_value(); });
    }
    Result result = std::move(*done[i]);
    done[i].reset();
    lock.unlock();
    if (!take(i, std::move(result))) {
      stopped.store(true);
      break;
    }
  }
  for (auto& t : threads)
    t.join();
}

}  // namespace qm
