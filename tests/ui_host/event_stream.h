// tests/ui_host/event_stream.h — the back end's events as the host's pages receive them: every
// open event stream gets each event sent to all windows or to its own window's label.
#pragma once

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/events/event_sink.h"

namespace qm::ui_host {

// One page's subscription: the events waiting to be written to its stream.
class EventQueue {
 public:
  explicit EventQueue(std::string label) : label_(std::move(label)) {}

  const std::string& label() const { return label_; }
  // Adds one stream message (the JSON text {"event": name, "payload": value}).
  void push(std::string message);
  // Waits up to the timeout for messages and hands out all that are waiting (none on time-out
  // or once closed).
  std::vector<std::string> wait_take(std::chrono::milliseconds timeout);
  void close();
  bool closed() const;

 private:
  const std::string label_;
  mutable std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> messages_;
  bool closed_ = false;
};

class EventStream final : public app::EventSink {
 public:
  void emit(std::string_view name, std::string payload_json,
            std::optional<std::string_view> label) override;

  // A new subscription for a page of the given window label; it receives events sent from now.
  std::shared_ptr<EventQueue> subscribe(std::string label);
  void unsubscribe(const std::shared_ptr<EventQueue>& queue);
  // The names of every event sent so far, in order.
  std::vector<std::string> sent_names() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<EventQueue>> queues_;
  std::vector<std::string> sent_;
};

}  // namespace qm::ui_host
