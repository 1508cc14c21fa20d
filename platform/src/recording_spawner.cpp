/*
 * Records each request before judging it, so refused ones are kept too, and starts no process.
 */
#include "qm/platform/recording_spawner.h"

namespace qm::platform {

Result<void, SpawnError> RecordingSpawner::spawn_detached(const SpawnRequest& request) {
  requests_.push_back(request);
  if (request.argv.empty())
    return SpawnError::kNoProgram;
  if (refused_.contains(request.argv.front()))
    return SpawnError::kNotFound;
  return {};
}

}  // namespace qm::platform
