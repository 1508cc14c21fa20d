// app/sync/sync_status.h — what the user is shown of the sync worker: the phase, the time of the
// last good round, a message, the conflicts it merged and whether realtime notices arrive. The
// one writer serves the "sync-status" event and the answer of sync_info.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/json/json_writer.h"

namespace qm::app {

enum class SyncPhase : std::uint8_t {
  kOff,      // no sync session; also the phase at start
  kIdle,     // the last round succeeded
  kSyncing,  // a round is running
  kOffline,  // the last round could not reach the server
  kError,    // the last round failed for another reason
};

// "off", "idle", "syncing", "offline", "error".
std::string_view sync_phase_name(SyncPhase phase);

struct SyncStatus {
  SyncPhase phase = SyncPhase::kOff;
  // The end of the last successful round of this process, in milliseconds since the epoch.
  std::optional<std::int64_t> last_sync_at;
  std::optional<std::string> message;
  std::uint64_t last_conflicts = 0;
  bool realtime = false;
  friend bool operator==(const SyncStatus&, const SyncStatus&) = default;
};

// {"phase","last_sync_at","message","last_conflicts","realtime"}, in this order.
void write_json(core::JsonWriter& w, const SyncStatus& status);

// The status shared by the sync thread, the realtime threads and the commands. The mutex is held
// only to change or copy the record; events go out after it is released.
class SyncStatusBoard {
 public:
  SyncStatus snapshot() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  // Applies `change` (taking `SyncStatus&`) and answers a copy of the result.
  template <class Change>
  SyncStatus change(Change&& change) {
    std::lock_guard lock(mutex_);
    std::forward<Change>(change)(status_);
    return status_;
  }

 private:
  mutable std::mutex mutex_;
  SyncStatus status_;
};

}  // namespace qm::app
