// core/util/fan_out.h — numbered pieces of work spread over a few threads, their results taken
// by the caller one at a time: in list order (the chunks of a file hashed from the first on), or
// as each piece ends (a batch of repositories reported as each is done).
#pragma once

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace qm {

// The order in which the caller is handed the results.
enum class TakeOrder {
  kListOrder,   // i = 0, 1, …; the caller does pieces itself while the next one is not done
  kAsFinished,  // as each piece ends; the caller only takes, so a result is never held up
};

// Calls `work(i)` once for each i below `count`, at most `workers` at a time (at least one), and
// `take(i, result)` on the calling thread for every result, in `order`. With kListOrder the
// caller is one of the workers; with kAsFinished every worker is a thread of its own. When fewer
// threads can be started than asked for, those started and the caller do the rest. When `take`
// answers false, no piece not yet begun is begun and nothing more is taken. Returns once every
// thread it started has ended. `work` and `take` must not throw.
template <class Work, class Take>
void fan_out(std::size_t count, std::size_t workers, TakeOrder order, Work work, Take take) {
  using Result = std::invoke_result_t<Work&, std::size_t>;
  const bool in_list_order = order == TakeOrder::kListOrder;
  std::vector<std::optional<Result>> done(count);
  std::deque<std::size_t> finished;  // ended pieces not yet taken, in the order they ended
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
      if (!in_list_order)
        finished.push_back(i);
    }
    ready.notify_all();
    return true;
  };

  const std::size_t wanted = std::max<std::size_t>(workers, 1);
  // In list order the caller works too, and takes the first piece itself.
  const std::size_t helpers =
      in_list_order ? std::min(wanted - 1, count > 0 ? count - 1 : 0) : std::min(wanted, count);
  std::vector<std::thread> threads;
  for (std::size_t h = 0; h < helpers; ++h) {
    try {
      threads.emplace_back([&] {
        while (do_one()) {
        }
      });
    } catch (const std::system_error&) {
      break;  // the caller does the pieces no helper takes
    }
  }
  const bool caller_works = in_list_order || threads.empty();

  for (std::size_t taken = 0; taken < count; ++taken) {
    std::unique_lock lock(mutex);
    const auto is_ready = [&] {
      return in_list_order ? done[taken].has_value() : !finished.empty();
    };
    while (!is_ready()) {
      lock.unlock();
      const bool did = caller_works && do_one();
      lock.lock();
      if (!did)
        ready.wait(lock, is_ready);
    }
    const std::size_t i = in_list_order ? taken : finished.front();
    if (!in_list_order)
      finished.pop_front();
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
