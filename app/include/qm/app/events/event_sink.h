// app/events/event_sink.h — where events to the windows go: the desktop delivers them to its
// views, headless runs record them.
#pragma once

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::app {

class EventSink {
 public:
  virtual ~EventSink() = default;
  // Sends an event to every window (label none) or to the windows of one label. The payload is
  // compact JSON text. Does not wait for the listeners; a failed send is dropped silently.
  // Callable from any thread.
  virtual void emit(std::string_view name, std::string payload_json,
                    std::optional<std::string_view> label) = 0;
};

// One sent event, as a recording sink keeps it.
struct RecordedEvent {
  std::string name;
  std::string payload_json;
  std::optional<std::string> label;
  friend bool operator==(const RecordedEvent&, const RecordedEvent&) = default;
};

// Keeps every event in the order sent, for tests and the scripted front end.
class RecordingEventSink final : public EventSink {
 public:
  void emit(std::string_view name, std::string payload_json,
            std::optional<std::string_view> label) override;
  // Hands out the events recorded so far and forgets them.
  std::vector<RecordedEvent> take();

 private:
  std::mutex mutex_;
  std::vector<RecordedEvent> events_;
};

}  // namespace qm::app
