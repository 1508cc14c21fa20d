// platform/spawner.h — starting other programs detached from ours, never through a shell.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/result.h"

namespace qm::platform {

// A program and its arguments; argv[0] is a name looked up on PATH or an absolute path.
struct SpawnRequest {
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> working_directory;

  friend bool operator==(const SpawnRequest&, const SpawnRequest&) = default;
};

class Spawner {
 public:
  virtual ~Spawner() = default;

  // Starts the program with its standard streams on /dev/null and no other descriptor of ours,
  // and does not wait for it; it outlives us. Fails with the system's text when it cannot be
  // started (not found, not executable, the working directory missing).
  virtual Result<void, std::string> spawn_detached(const SpawnRequest& request) = 0;
};

// Starts programs through GLib (fork and exec twice, so no child is left to reap).
class GlibSpawner final : public Spawner {
 public:
  Result<void, std::string> spawn_detached(const SpawnRequest& request) override;
};

}  // namespace qm::platform
