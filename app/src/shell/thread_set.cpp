/*
 * Owns named background threads, each with an optional stop callback and a flag that is set once
 * its body has ended. Starting a thread also joins those that have finished, so dead entries do
 * not pile up. stop_all() asks the owned threads to stop before it joins them, and the destructor
 * relies on it.
 */
#include "qm/app/shell/thread_set.h"

#include <pthread.h>

#include <string>
#include <system_error>

namespace qm::app::shell {
namespace {

void run_owned(std::string name, const std::function<void()>& body,
               const std::shared_ptr<std::atomic<bool>>& finished) {
  // Linux refuses names longer than 15 bytes; the result is not looked at, so such a thread runs
  // without its name.
  if (!name.empty())
    pthread_setname_np(pthread_self(), name.c_str());
  try {
    body();
  } catch (...) {
    // A background body reports its own failures; one that escapes must not end the program.
  }
  // Outside the try block, so the flag is set even when the body throws.
  finished->store(true);
}

void join_all(std::vector<std::thread>& threads) {
  for (std::thread& t : threads)
    t.join();
}

}  // namespace

ThreadSet::~ThreadSet() {
  stop_all();
}

// The caller must hold mutex_. Entries are moved out so that their threads can be joined after it
// is released.
std::vector<ThreadSet::Owned> ThreadSet::take_finished_locked() {
  std::vector<Owned> done;
  std::erase_if(owned_, [&done](Owned& o) {
    if (!o.finished->load())
      return false;
    done.push_back(std::move(o));
    return true;
  });
  return done;
}

Result<void, ThreadStartError> ThreadSet::start(const ThreadName& thread,
                                                std::function<void()> body,
                                                std::function<void()> stop) {
  auto finished = std::make_shared<std::atomic<bool>>(false);
  std::vector<std::thread> reaped;
  std::optional<ThreadError> failed;
  std::function<void()> stop_now;
  {
    std::lock_guard lock(mutex_);
    for (Owned& o : take_finished_locked())
      reaped.push_back(std::move(o.thread));
    owned_.reserve(owned_.size() + 1);  // so that nothing can fail once the thread runs
    try {
      std::thread t(run_owned, std::string(thread.name), std::move(body), finished);
      owned_.push_back({std::move(t), std::move(stop), finished});
      // stop_all() may already have made its round of stop calls, so the new thread gets its own
      // here. It may be taken by a later round as well, so a stop callback must bear being called
      // twice.
      if (stopping_)
        stop_now = owned_.back().stop;
    } catch (const std::system_error& e) {
      failed = thread_error_from_errno(e.code().value());
    }
  }
  join_all(reaped);
  if (failed)
    return ThreadStartError{thread, *failed};
  // Called without the mutex, so a callback that asks stopping() does not deadlock.
  if (stop_now)
    stop_now();
  return {};
}

// Must not be called from an owned thread, which would then join itself.
void ThreadSet::stop_all() {
  // Repeats until a pass finds nothing, because a thread may have been added while the others were
  // being joined.
  for (;;) {
    std::vector<Owned> taken;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
      taken.swap(owned_);
    }
    if (taken.empty())
      return;
    // Latest started is stopped first, and the stop calls come before the first join so that the
    // threads wind down side by side.
    for (auto it = taken.rbegin(); it != taken.rend(); ++it)
      if (it->stop)
        it->stop();
    for (Owned& o : taken)
      o.thread.join();
  }
}

bool ThreadSet::stopping() const {
  std::lock_guard lock(mutex_);
  return stopping_;
}

}  // namespace qm::app::shell
