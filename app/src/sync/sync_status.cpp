/*
 * Gives sync phases their text names and writes the sync status as JSON.
 */
#include "qm/app/sync/sync_status.h"

#include <array>

#include "qm/core/json/json_fields.h"

namespace qm::app {

std::string_view sync_phase_name(SyncPhase phase) {
  // The position is the enum value, so the names must follow the order of SyncPhase. A new phase
  // needs a name at its own position, because the index is not checked.
  static constexpr std::array<std::string_view, 5> kNames = {"off", "idle", "syncing", "offline",
                                                             "error"};
  return kNames[static_cast<std::size_t>(phase)];
}

void write_json(core::JsonWriter& w, const SyncStatus& status) {
  w.begin_object();
  core::json_field_string(w, "phase", sync_phase_name(status.phase));
  core::json_field_opt_i64(w, "last_sync_at", status.last_sync_at);
  core::json_field_opt_string(w, "message", status.message);
  core::json_field_u64(w, "last_conflicts", status.last_conflicts);
  core::json_field_bool(w, "realtime", status.realtime);
  w.end_object();
}

}  // namespace qm::app
