// platform/memory_autostart.h — launch at login in memory, for tests.
#pragma once

#include <optional>

#include "qm/platform/autostart.h"

namespace qm::platform {

// Can be told to fail the next switch or query.
class MemoryAutostart final : public Autostart {
 public:
  Result<bool, AutostartError> is_enabled() override;
  Result<void, AutostartError> set_enabled(bool enabled) override;

  // The next switch fails with this error; `applies_anyway` says whether the state still
  // changes (a call that failed after doing its work).
  void fail_next_switch(AutostartError error, bool applies_anyway = false);
  // The next query fails with this error.
  void fail_next_query(AutostartError error);
  void set_state(bool enabled) { enabled_ = enabled; }

 private:
  bool enabled_ = false;
  std::optional<AutostartError> switch_failure_;
  bool applies_anyway_ = false;
  std::optional<AutostartError> query_failure_;
};

}  // namespace qm::platform
