/*
 * Keeps emitted events in order until they are taken, with a mutex guarding the list.
 */
#include "qm/app/events/event_sink.h"

namespace qm::app {

void RecordingEventSink::emit(std::string_view name, std::string payload_json,
                              std::optional<std::string_view> label) {
  std::lock_guard lock(mutex_);
  // The name and label are copied because the views may not outlive the call.
  events_.push_back({std::string(name), std::move(payload_json),
                     label ? std::optional<std::string>(*label) : std::nullopt});
}

std::vector<RecordedEvent> RecordingEventSink::take() {
  std::lock_guard lock(mutex_);
  // Leaves an empty list behind, so each event is handed out once.
  return std::exchange(events_, {});
}

}  // namespace qm::app
