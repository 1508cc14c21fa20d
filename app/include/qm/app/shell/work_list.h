// app/shell/work_list.h — a parallel operation over a list: scoped workers share one atomic
// next-index counter, so each item is handled exactly once by whichever worker takes it, and
// the results come back in item order.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "qm/app/shell/thread_error.h"
#include "qm/core/result.h"

namespace qm::app::shell {

// Runs `work(i)` for every i below `count` on at most `workers` threads (at least one, never
// more than there are items) and joins them before it returns. When no worker thread can be
// created the answer is the system's reason and no item ran; when only
// some can, those started handle every item. `work` must not throw.
template <class R>
Result<std::vector<R>, ThreadError> run_work_list(std::size_t count, std::size_t workers,
                                                  const std::function<R(std::size_t)>& work) {
  std::vector<std::optional<R>> slots(count);
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (;;) {
      const std::size_t i = next.fetch_add(1, std::memory_order_seq_cst);
      if (i >= count)
        return;
      slots[i].emplace(work(i));
    }
  };
  std::vector<std::thread> threads;
  const std::size_t wanted = std::clamp<std::size_t>(workers, 1, std::max<std::size_t>(count, 1));
  ThreadError first_error = ThreadError::kNoResources;
  for (std::size_t n = 0; n < wanted && count > 0; ++n) {
    try {
      threads.emplace_back(worker);
    } catch (const std::system_error& e) {
      first_error = thread_error_from_errno(e.code().value());
      break;
    }
  }
  if (threads.empty() && count > 0)
    return first_error;
  for (auto& t : threads)
    t.join();
  std::vector<R> results;
  results.reserve(count);
  for (auto& slot : slots)
    results.push_back(std::move(*slot));
  return results;
}

}  // namespace qm::app::shell
