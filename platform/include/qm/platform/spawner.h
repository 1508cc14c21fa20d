// platform/spawner.h — starting other programs detached from ours, never through a shell.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"

namespace qm::platform {

// A program and its arguments; argv[0] is a name looked up on PATH or an absolute path.
struct SpawnRequest {
  std::vector<std::string> argv;
  std::optional<std::filesystem::path> working_directory;

  friend bool operator==(const SpawnRequest&, const SpawnRequest&) = default;
};

// Why a program did not start. Openers try their next candidate on any of them; the text tells
// the user what to mend.
enum class SpawnError : std::uint8_t {
  kNoProgram,        // the request names no program
  kNotFound,         // no such program on PATH or at the path given
  kNotPermitted,     // the program is there but may not be run (permissions, not a program)
  kNoWorkingFolder,  // the working directory cannot be entered
  kFailed,           // the system could not start it (no memory, no process, too many files)
};

// The fixed text of the error.
std::string_view spawn_error_text(SpawnError error);

class Spawner {
 public:
  virtual ~Spawner() = default;

  // Starts the program with its standard streams on /dev/null and no other descriptor of ours,
  // and does not wait for it; it outlives us. Fails when it cannot be started; nothing runs then.
  virtual Result<void, SpawnError> spawn_detached(const SpawnRequest& request) = 0;
};

// Starts programs through GLib (fork and exec twice, so no child is left to reap).
class GlibSpawner final : public Spawner {
 public:
  Result<void, SpawnError> spawn_detached(const SpawnRequest& request) override;
};

}  // namespace qm::platform
