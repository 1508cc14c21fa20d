// platform/memory_autostart.h — launch at login in memory, for tests.
#pragma once

#include <optional>
#include <string>

#include "qm/platform/autostart.h"

namespace qm::platform {

// Can be told to fail the next switch or query.
class MemoryAutostart final : public Autostart {
 public:
  Result<bool, AutostartError> is_enabled() override;
  Result<void, AutostartError> set_enabled(bool enabled) override;

  // The next switch fails with this text; `applies_anyway` says whether the state still changes
  // (a call that failed after doing its work).
  void fail_next_switch(std::string text, bool applies_anyway = false);
  // The next query fails with this text.
  void fail_next_query(std::string text);
  void set_state(bool enabled) { enabled_ = enabled; }

 private:
  bool enabled_ = false;
  std::optional<std::string> switch_failure_;
  bool applies_anyway_ = false;
  std::optional<std::string> query_failure_;
};

}  // namespace qm::platform
