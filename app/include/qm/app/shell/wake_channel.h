// app/shell/wake_channel.h — the channel that wakes a background worker: any number of senders,
// one receiver, unbounded, with waits that time out.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

namespace qm::app::shell {

enum class WaitOutcome { kMessage, kTimeout, kDisconnected };

template <class T>
class WakeChannel {
 public:
  struct Received {
    WaitOutcome outcome;
    std::optional<T> message;
  };

  // Queues a message; never blocks. Once the channel is shut the message is dropped.
  void send(T message) {
    {
      std::lock_guard lock(mutex_);
      if (shut_)
        return;
      queue_.push_back(std::move(message));
    }
    ready_.notify_one();
  }

  // Waits for one message, at most `limit` (forever when nullopt).
  Received receive(std::optional<std::chrono::milliseconds> limit) {
    std::unique_lock lock(mutex_);
    const auto has_work = [this] { return !queue_.empty() || closed_; };
    if (limit) {
      if (!ready_.wait_for(lock, *limit, has_work))
        return {WaitOutcome::kTimeout, std::nullopt};
    } else {
      ready_.wait(lock, has_work);
    }
    if (queue_.empty())
      return {WaitOutcome::kDisconnected, std::nullopt};
    T message = std::move(queue_.front());
    queue_.pop_front();
    return {WaitOutcome::kMessage, std::move(message)};
  }

  // Takes every queued message without waiting; returns how many there were.
  std::size_t drain() {
    std::lock_guard lock(mutex_);
    const std::size_t n = queue_.size();
    queue_.clear();
    return n;
  }

  // Ends every wait with kDisconnected once the queue is empty.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // Ends every wait at once with kDisconnected: queued messages are dropped and later ones
  // refused, so that a worker told to stop runs no further pass.
  void shut() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      shut_ = true;
      queue_.clear();
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> queue_;
  bool closed_ = false;
  bool shut_ = false;
};

// The empty message of the workers that only need to be woken.
struct Wake {};

}  // namespace qm::app::shell
