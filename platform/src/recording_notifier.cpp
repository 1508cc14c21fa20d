/*
 * Keeps notices in a list under a mutex instead of displaying them. While a failure is set, show
 * returns it and records nothing. Readers get a copy of the list, so later calls do not change it
 * under them.
 */
#include "qm/platform/notifier.h"

namespace qm::platform {

Result<void, NotifyError> RecordingNotifier::show(std::string_view title, std::string_view body) {
  std::lock_guard lock(mutex_);
  if (failure_)
    return *failure_;
  shown_.push_back({std::string(title), std::string(body)});
  return {};
}

std::vector<ShownNotice> RecordingNotifier::shown() const {
  std::lock_guard lock(mutex_);
  return shown_;
}

void RecordingNotifier::clear() {
  std::lock_guard lock(mutex_);
  shown_.clear();
}

void RecordingNotifier::fail_with(std::optional<NotifyError> failure) {
  std::lock_guard lock(mutex_);
  failure_ = std::move(failure);
}

}  // namespace qm::platform
