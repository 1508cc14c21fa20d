// app/updater/update_status.h — what the updater is doing and what it knows, as the windows
// see it in `update_info`, `update_check` and the "update-changed" event.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "qm/core/json/json_writer.h"
#include "qm/core/update/manifest.h"

namespace qm::app {

enum class UpdatePhase : std::uint8_t { kIdle, kChecking, kDownloading, kInstalling };

// "idle", "checking", "downloading" or "installing".
std::string_view update_phase_name(UpdatePhase phase);

struct UpdateStatus {
  std::string current;
  std::optional<std::string> disabled;
  std::optional<std::string> install_blocked;
  UpdatePhase phase = UpdatePhase::kIdle;
  std::optional<std::int64_t> checked_at;
  std::optional<core::AvailableUpdate> available;
  std::uint64_t downloaded = 0;
  std::optional<std::uint64_t> total;
  std::optional<std::string> error;
  friend bool operator==(const UpdateStatus&, const UpdateStatus&) = default;
};

// {"current","disabled","install_blocked","phase","checked_at","available","downloaded",
// "total","error"}; "available" is {"version","date","notes":[{"version","date","notes"}]}.
void write_json(core::JsonWriter& w, const UpdateStatus& status);

}  // namespace qm::app
