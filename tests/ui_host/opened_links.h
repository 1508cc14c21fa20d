// ui_host/opened_links.h — the host's stand-in for the system opener: records the address of
// every program start instead of starting anything, safe to read from the serving thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "qm/platform/spawner.h"

namespace qm::ui_host {

class OpenedLinks final : public platform::Spawner {
 public:
  // Records the request's last argument (the address for the openers) and succeeds.
  Result<void, platform::SpawnError> spawn_detached(const platform::SpawnRequest& request) override;

  // The recorded addresses in order.
  std::vector<std::string> opened() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> opened_;
};

}  // namespace qm::ui_host
