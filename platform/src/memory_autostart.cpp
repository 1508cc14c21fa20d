/*
 * Holds the autostart state in memory and can be told to fail the next query or the next switch,
 * once each.
 */
#include "qm/platform/memory_autostart.h"

namespace qm::platform {

Result<bool, AutostartError> MemoryAutostart::is_enabled() {
  if (query_failure_) {
    AutostartError e = std::move(*query_failure_);
    query_failure_.reset();
    return e;
  }
  return enabled_;
}

Result<void, AutostartError> MemoryAutostart::set_enabled(bool enabled) {
  if (switch_failure_) {
    AutostartError e = std::move(*switch_failure_);
    switch_failure_.reset();
    // The switch can report an error and still take effect; autostart_switch then reads back the
    // wanted state and returns success.
    if (applies_anyway_)
      enabled_ = enabled;
    return e;
  }
  enabled_ = enabled;
  return {};
}

void MemoryAutostart::fail_next_switch(AutostartError error, bool applies_anyway) {
  switch_failure_ = std::move(error);
  applies_anyway_ = applies_anyway;
}

void MemoryAutostart::fail_next_query(AutostartError error) {
  query_failure_ = std::move(error);
}

}  // namespace qm::platform
