/*
 * Fans each emitted event out to per-page queues as one JSON text. A page subscribes, loops on
 * wait_take and unsubscribes, while emit fills the queues from the thread that raises the event.
 * The stream's mutex guards the queue list and the sent names; each queue has its own, which emit
 * takes inside the stream's, never the other way round.
 */
#include "event_stream.h"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace qm::ui_host {

void EventQueue::push(std::string message) {
  {
    std::lock_guard lock(mutex_);
    if (closed_)
      return;
    messages_.push_back(std::move(message));
  }
  ready_.notify_all();
}

std::vector<std::string> EventQueue::wait_take(std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  // The condition is tested again on every wake, so a spurious one does not end the wait. Messages
  // pushed before close are still handed out.
  ready_.wait_for(lock, timeout, [&] { return closed_ || !messages_.empty(); });
  std::vector<std::string> out(std::make_move_iterator(messages_.begin()),
                               std::make_move_iterator(messages_.end()));
  messages_.clear();
  return out;
}

void EventQueue::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  ready_.notify_all();
}

bool EventQueue::closed() const {
  std::lock_guard lock(mutex_);
  return closed_;
}

void EventStream::emit(std::string_view name, std::string payload_json,
                       std::optional<std::string_view> label) {
  // The payload is already JSON text; it is parsed once so the message is one JSON value.
  nlohmann::json message = {{"event", name},
                            {"payload", nlohmann::json::parse(payload_json, nullptr, false)}};
  if (message["payload"].is_discarded())
    message["payload"] = nullptr;
  const std::string text = message.dump();
  // Held across all the pushes, so every queue gets events in the order of sent_.
  std::lock_guard lock(mutex_);
  sent_.emplace_back(name);
  for (const auto& queue : queues_)
    if (!label || queue->label() == *label)
      queue->push(text);
}

std::shared_ptr<EventQueue> EventStream::subscribe(std::string label) {
  auto queue = std::make_shared<EventQueue>(std::move(label));
  std::lock_guard lock(mutex_);
  queues_.push_back(queue);
  return queue;
}

void EventStream::unsubscribe(const std::shared_ptr<EventQueue>& queue) {
  queue->close();
  std::lock_guard lock(mutex_);
  std::erase(queues_, queue);
}

std::vector<std::string> EventStream::sent_names() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

}  // namespace qm::ui_host
