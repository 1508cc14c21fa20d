// platform/recording_spawner.h — a spawner for tests that records what would be started and
// can refuse chosen programs.
#pragma once

#include <set>

#include "qm/platform/spawner.h"

namespace qm::platform {

class RecordingSpawner final : public Spawner {
 public:
  Result<void, SpawnError> spawn_detached(const SpawnRequest& request) override;

  // Requests for this program (argv[0]) fail with kNotFound.
  void refuse(std::string program) { refused_.insert(std::move(program)); }
  // Every request, refused ones included, in order.
  const std::vector<SpawnRequest>& requests() const { return requests_; }

 private:
  std::set<std::string> refused_;
  std::vector<SpawnRequest> requests_;
};

}  // namespace qm::platform
