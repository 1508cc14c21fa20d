#include "qm/platform/recording_spawner.h"

namespace qm::platform {

Result<void, std::string> RecordingSpawner::spawn_detached(const SpawnRequest& request) {
  requests_.push_back(request);
  if (request.argv.empty() || refused_.contains(request.argv.front()))
    return "Failed to execute child process (No such file or directory)";
  return {};
}

}  // namespace qm::platform
