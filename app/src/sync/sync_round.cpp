/*
 * Runs one sync round and publishes its progress on the status board. A round needs a stored
 * session and an unlocked vault; without them it returns early with the normal period. Otherwise
 * it shows the syncing phase, runs the sync pass, tells the subsystems about changed items and
 * publishes the outcome. The return value is the wait before the next round, which is zero while
 * items remain to be pushed.
 */
#include "qm/app/sync/sync_round.h"

#include "qm/app/events/events.h"
#include "qm/app/hubs/file_signals.h"
#include "qm/app/hubs/secret_file_signals.h"
#include "qm/app/sync/sync_loop.h"
#include "qm/app/sync/sync_session.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/sync_pass.h"
#include "qm/core/sync/vault_bookkeeping.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {
namespace {

namespace sync = core::sync;

enum class VaultPresence : std::uint8_t { kAbsentOrLocked, kUnlocked };

// An empty slot and a locked vault count as the same, since a round can run in neither.
VaultPresence vault_presence(AppState& state) {
  return state.with_vault_slot([](std::optional<core::Vault>& slot) {
    return slot && slot->is_unlocked() ? VaultPresence::kUnlocked : VaultPresence::kAbsentOrLocked;
  });
}

// Views hear through the event, while the file subsystems are woken directly; either may be
// unregistered and is then skipped.
void announce_vault_changed(const SyncRoundDeps& deps) {
  emit_change(deps.events, ChangeEvent::kItemsChanged);
  if (auto* secrets = deps.states.find<SecretFileSignals>())
    secrets->wake();
  if (auto* files = deps.states.find<FileSignals>())
    files->wake_transfer();
}

// Another device may have changed the master password: the server's wrap of the Vault Key is
// kept for the next unlock. Failures change nothing and are not reported.
void keep_server_wrapped_key(const SyncRoundDeps& deps, const sync::SyncClient& client) {
  auto account = sync::api_get_account(client);
  if (!account.ok())
    return;
  deps.state.with_vault_slot([&](std::optional<core::Vault>& slot) {
    if (slot)
      (void)core::vault_set_remote_wrapped_key(*slot, *account);
  });
}

}  // namespace

// Network failures show as offline with a fixed text. A 401 from the server means the device's
// token is no longer accepted and gets the revoked text; other failures, such as a 500, keep their
// own message.
FailedRound failed_round(const sync::SyncError& error) {
  if (error.kind() == sync::SyncError::Kind::kNetwork)
    return {SyncPhase::kOffline, std::string(kSyncOfflineText)};
  if (error.kind() == sync::SyncError::Kind::kServer && error.status() == 401)
    return {SyncPhase::kError, std::string(kSyncRevokedText)};
  return {SyncPhase::kError, error.message()};
}

std::optional<std::string> conflicts_message(std::uint64_t conflicts) {
  if (conflicts == 0)
    return std::nullopt;
  return "有 " + std::to_string(conflicts) + " 处冲突已自动处理";
}

std::chrono::milliseconds sync_round(const SyncRoundDeps& deps, SyncStatusBoard& status) {
  const VaultPresence presence = vault_presence(deps.state);
  std::optional<sync::SyncClient> client =
      open_sync_client(deps.state, deps.keystore, deps.options);
  // No client means no usable session, so the status goes back to its defaults. The realtime flag
  // is carried over because the realtime channel sets it, not the round.
  if (!client) {
    publish_status(deps, status, [](SyncStatus& s) {
      const bool realtime = s.realtime;
      s = SyncStatus{};
      s.realtime = realtime;
    });
    return kSyncPeriod;
  }
  // A locked vault leaves the published status as it was, so the last result stays visible.
  if (presence != VaultPresence::kUnlocked)
    return kSyncPeriod;

  publish_status(deps, status, [](SyncStatus& s) { s.phase = SyncPhase::kSyncing; });
  sync::VaultBookkeeping bookkeeping(deps.state.sync_vault_ref());
  auto report = sync::run_sync(*client, bookkeeping);
  if (!report.ok()) {
    const FailedRound failed = failed_round(report.error());
    deps.log.warn(kTargetSyncWorker, "同步失败：" + report.error().message());
    // Only phase and message change, so the time of the last successful sync survives a failure.
    publish_status(deps, status, [&](SyncStatus& s) {
      s.phase = failed.phase;
      s.message = failed.message;
    });
    return kSyncPeriod;
  }

  // A round that only pushed without altering local items skips the announcement and spares the
  // views a reload.
  if (report->pulled > 0 || report->conflicts > 0 || report->final_push_changed_items)
    announce_vault_changed(deps);
  const std::int64_t now = deps.state.now_ms();
  const bool more = report->more_to_push;
  publish_status(deps, status, [&](SyncStatus& s) {
    // Items still wait: the next round follows at once, and the user keeps seeing "syncing".
    s.phase = more ? SyncPhase::kSyncing : SyncPhase::kIdle;
    s.last_sync_at = now;
    // Zero conflicts give no message, which also clears the text of an earlier failure.
    s.message = conflicts_message(report->conflicts);
    s.last_conflicts = report->conflicts;
  });
  // Runs after the result is published, so this extra request does not delay the status.
  keep_server_wrapped_key(deps, *client);
  // Zero makes the loop's next receive time out at once, so a large backlog is pushed round after
  // round.
  return more ? std::chrono::milliseconds{0} : kSyncPeriod;
}

}  // namespace qm::app
