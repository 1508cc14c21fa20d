// app/sync/sync_round.h — one round of the sync worker: the sync pass wrapped in the status the
// user sees, the views told when the vault changed, then the server's copy of the wrapped Vault
// Key kept for the next unlock.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "qm/app/command/state_registry.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/events/events.h"
#include "qm/app/hubs/tray_signals.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/state/app_state.h"
#include "qm/app/sync/sync_status.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/sync/sync_error.h"
#include "qm/platform/keystore.h"

namespace qm::app {

// The log target of the sync thread, its rounds and its realtime companion.
inline constexpr std::string_view kTargetSyncWorker = "quivermarsh_lib::sync_worker";

// What a round reaches; everything outlives the sync thread.
struct SyncRoundDeps {
  AppState& state;
  platform::Keystore& keystore;
  EventSink& events;
  // The hubs woken after a round that changed the vault, and the tray.
  const StateRegistry& states;
  shell::LogSink& log;
  core::sync::SyncClientOptions options = {};
};

inline constexpr std::string_view kSyncOfflineText = "服务器不可达，恢复后自动同步";
inline constexpr std::string_view kSyncRevokedText = "本设备已被吊销或登录已失效，请重新登录";

// The phase and message a failed round leaves: offline for a network failure, error with the
// revocation text for a 401 answer, error with the error's display text otherwise.
struct FailedRound {
  SyncPhase phase;
  std::string message;
};
FailedRound failed_round(const core::sync::SyncError& error);

// "有 {n} 处冲突已自动处理" when conflicts were merged, else none.
std::optional<std::string> conflicts_message(std::uint64_t conflicts);

// Changes the status, then sends the copy taken under its mutex as "sync-status" and refreshes
// the tray, after the mutex is released.
template <class Change>
void publish_status(const SyncRoundDeps& deps, SyncStatusBoard& status, Change&& change) {
  const SyncStatus copy = status.change(std::forward<Change>(change));
  emit_record(deps.events, RecordEvent::kSyncStatus, copy);
  if (auto* tray = deps.states.find<TraySignals>())
    tray->refresh();
}

// Runs one round on the calling thread (the "sync" thread):
// - no session: the status becomes off with every field at its start value but realtime;
// - a session but the vault absent or locked: nothing changes, nothing is sent;
// - else "syncing", the pass, then "idle" with the time and the conflicts, or the failure's phase
//   and message (logged as a warning "同步失败：…"), the other fields kept. A pass that stopped at
//   its push limit with items still waiting leaves the time and the conflicts but stays
//   "syncing".
// Every change of the status goes out as "sync-status" and is followed by a tray refresh. A pass
// that pulled, merged or applied server copies sends "items-changed" and wakes the secret-file
// and file-transfer workers when registered, not through the change notifier (which would ask
// this worker for another round).
// Answers the wait before the next round: none after a pass that left items waiting at its push
// limit, so that a large vault's first sync goes on at once; the minute's poll otherwise.
std::chrono::milliseconds sync_round(const SyncRoundDeps& deps, SyncStatusBoard& status);

}  // namespace qm::app
