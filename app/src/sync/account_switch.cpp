/*
 * Replaces the local vault with one that belongs to another account, keeping the old files in a
 * backup folder. switch_account moves the files away, logs in at the emptied path, optionally
 * pulls and merges, and puts the new vault in the state's slot; if the attempt fails, recover
 * moves the backup home. All of that happens inside with_vault_slot, network calls included.
 * sync_switch_account surrounds it with what depends on the account: key store entries, setting
 * references, hub resets and the realtime link.
 */
#include "qm/app/sync/account_switch.h"
#include "keystore_text.h"

#include <mutex>
#include <optional>
#include <system_error>

#include "qm/app/hubs/sync_signals.h"
#include "qm/app/settings/settings_commands.h"
#include "qm/app/sync/device_info.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/vault_files_move.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/vault_bookkeeping.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/core/vault/vault_merge.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
namespace sync = core::sync;

// What a failed attempt leaves for the recovery: the cause, and the device the login made.
struct SwitchFailure {
  sync::SyncError cause;
  // Empty when the failure came before the login succeeded; recover then has no device to revoke.
  std::optional<sync::SessionResponse> session;
};

struct NewVault {
  core::Vault vault;
  sync::SessionResponse session;
  // Keeps its default value when no merge was asked for.
  core::VaultMergeResult merged;
};

// Logs in at the vault path (which the backup has just emptied) and, when merging, fills the new
// vault from the server and merges the backup into it.
Result<NewVault, SwitchFailure> attempt_switch(
    const SyncEndpoint& endpoint, const fs::path& vault_path, const fs::path& backup_db,
    std::string_view email, std::string_view password, const core::SecretKey& secret_key,
    const core::Key32& old_key, bool merge, const SwitchStepHook& on_step) {
  auto client = sync::SyncClient::make(endpoint.server_url, endpoint.options);
  if (!client.ok())
    return fail(SwitchFailure{client.error(), std::nullopt});
  auto login =
      sync::login_account(*client, vault_path, email, password, secret_key, this_device_info());
  if (!login.ok())
    return fail(SwitchFailure{login.error(), std::nullopt});
  auto [vault, session] = std::move(login).value();
  NewVault made{std::move(vault), std::move(session), {}};
  if (!merge)
    return made;

  // The pull of the other account's items takes a mutex of its own: the state's is held.
  std::mutex pull_mutex;
  // The bookkeeping works on an optional vault behind a mutex, so the vault is lent to it in this
  // local slot and moved back after the run.
  std::optional<core::Vault> pulled(std::move(made.vault));
  sync::VaultBookkeeping bookkeeping({pull_mutex, pulled});
  auto report = sync::run_sync(client->with_token(made.session.token.view()), bookkeeping);
  made.vault = std::move(*pulled);
  // From the login on, each failure carries the session along, since the server now knows a device
  // that recover has to revoke.
  if (!report.ok())
    return fail(SwitchFailure{report.error(), std::move(made.session)});
  if (on_step)
    on_step(SwitchStep::kPulled);

  // The backup is opened as a second vault beside the new one. The old vault key unlocks it, so
  // the old password is not needed.
  auto old = core::vault_open(backup_db);
  if (!old.ok())
    return fail(SwitchFailure{old.error(), std::move(made.session)});
  if (auto unlocked = core::vault_unlock_with_key(*old, old_key.clone()); !unlocked.ok())
    return fail(SwitchFailure{unlocked.error(), std::move(made.session)});
  auto merged = core::vault_merge_into(made.vault, *old);
  if (!merged.ok())
    return fail(SwitchFailure{merged.error(), std::move(made.session)});
  made.merged = std::move(merged).value();
  return made;
}

void remove_attempt_files(const fs::path& vault_path) {
  std::error_code ec;
  fs::remove_all(vault_folder_of(vault_path) / "blobs", ec);
  // The database itself goes last, so a run stopped halfway does not leave a "-wal" without its
  // database. Errors are ignored, as the move that follows reports its own.
  for (const char* suffix : {"-wal", "-shm", ""}) {
    fs::path file = vault_path;
    file += suffix;
    fs::remove(file, ec);
  }
}

CmdError recover(std::optional<core::Vault>& slot, const SyncEndpoint& endpoint,
                 shell::LogSink& log, const fs::path& vault_path, const fs::path& backup_dir,
                 const fs::path& backup_db, const core::Key32& old_key, SwitchFailure failure,
                 const SwitchStepHook& on_step) {
  // The client of the attempt is gone, so a new one is made with the token of the failed login.
  // The result is dropped: an unreachable server must not hold up the restoring of local files.
  if (failure.session) {
    if (auto client = sync::SyncClient::make(endpoint.server_url, endpoint.options); client.ok())
      (void)sync::api_revoke_device(client->with_token(failure.session->token.view()),
                                    failure.session->device_id);
  }
  // What the attempt wrote sits at the very path the backup returns to, so it is cleared first.
  remove_attempt_files(vault_path);
  if (on_step)
    on_step(SwitchStep::kMovingBack);
  auto moved_back = move_vault_files(backup_db, vault_path);
  // Reopening is tried even if the move failed, so the slot reflects whatever can be opened at the
  // path.
  slot = reopen_vault_at(vault_path, old_key);
  CmdError cause = sync_command_error(failure.cause);
  // With the old files back, the caller sees the original cause alone. Otherwise the code becomes
  // kInternal, and the message joins both failures and names the folder where the old vault lies.
  if (moved_back.ok()) {
    std::error_code ec;
    fs::remove(backup_dir, ec);  // only an empty folder goes
    return cause;
  }
  log.error(kAccountSwitchLogTarget, "改用其他账号失败后恢复本机保险库也失败：" +
                                         moved_back.error().text() + "，备份在 " +
                                         backup_dir.string());
  return CmdError{ErrorCode::kInternal, cause.message + "。恢复本机保险库也失败了（" +
                                            moved_back.error().text() + "），原保险库在 " +
                                            backup_dir.string()};
}

}  // namespace

Result<SwitchOutcome, CmdError> switch_account(AppState& state, const SyncEndpoint& endpoint,
                                               shell::LogSink& log, std::string_view email,
                                               std::string_view password,
                                               const core::SecretKey& secret_key, bool merge,
                                               const SwitchStepHook& on_step) {
  const fs::path vault_path = state.vault_path();
  return state.with_vault_slot(
      [&](std::optional<core::Vault>& slot) -> Result<SwitchOutcome, CmdError> {
        // The checks down to the connection test change nothing, so a refusal leaves the vault
        // open and its files in place.
        if (!slot)
          return CmdError{ErrorCode::kNotInitialized, "本机还没有保险库"};
        if (!slot->is_unlocked())
          return CmdError{ErrorCode::kLocked, "保险库已锁定"};
        // A row that cannot be read may well name a server: nothing is touched then.
        QM_TRY_ASSIGN_AS(const std::optional<core::SyncState> connection,
                         core::vault_sync_state(*slot), cmd_error_from_core);
        if (connection)
          return CmdError{ErrorCode::kConnected, "本机保险库已连接同步服务，请先断开同步"};
        const std::string old_account_id = slot->account().id;
        QM_TRY_ASSIGN_AS(const core::Key32* key, core::vault_unlocked_key(*slot),
                         cmd_error_from_core);
        // The pointer leads into the open vault and would dangle after slot.reset(). The clone
        // serves to reopen the old vault on failure and to unlock the backup for the merge.
        const core::Key32 old_key = key->clone();

        const fs::path backup_dir = switch_backup_dir(vault_path, state.now_ms());
        const fs::path backup_db = backup_database_path(backup_dir, vault_path);
        slot.reset();  // the database is closed before its files move
        // A failed move may have taken some files already, so the move is run in the other
        // direction before the vault is reopened.
        if (auto moved = move_vault_files(vault_path, backup_db); !moved.ok()) {
          (void)move_vault_files(backup_db, vault_path);
          slot = reopen_vault_at(vault_path, old_key);
          return CmdError{ErrorCode::kInternal, "备份本机保险库失败：" + moved.error().text()};
        }

        auto made = attempt_switch(endpoint, vault_path, backup_db, email, password, secret_key,
                                   old_key, merge, on_step);
        // The vaults opened by the attempt were its local objects and are destroyed by now, so
        // their files are no longer held open when recover deletes and moves them.
        if (!made.ok())
          return recover(slot, endpoint, log, vault_path, backup_dir, backup_db, old_key,
                         std::move(made).error(), on_step);
        NewVault fresh = std::move(made).value();
        // The new account id is read here because the vault is moved into the slot just below.
        SwitchOutcome outcome{old_account_id,
                              fresh.vault.account().id,
                              std::move(fresh.session.token),
                              std::move(fresh.merged.id_map),
                              fresh.merged.imported,
                              fresh.merged.skipped_files,
                              backup_dir};
        // The slot was empty since the reset; holding it throughout keeps other users of the state
        // from seeing that gap.
        slot.emplace(std::move(fresh.vault));
        return outcome;
      });
}

void delete_keystore_entries(platform::Keystore& keystore, platform::BiometricKeys& biometric,
                             shell::LogSink& log, std::string_view old_account_id) {
  namespace entries = platform::keystore_entries;
  // Only these two entries are removed; the old account's Secret Key entry is not touched here.
  for (std::string_view entry : {entries::kDeviceToken, entries::kBiometricVaultKey}) {
    // A failed removal is logged and the loop goes on, because the switch itself is already done.
    if (auto removed = keystore.remove(old_account_id, entry); !removed.ok())
      log.warn(kAccountSwitchLogTarget, "改用其他账号：删除钥匙串条目 " + std::string(entry) +
                                            " 失败：" + removed.error().message());
  }
  biometric.hello_delete(old_account_id);
}

Result<SwitchResult, CmdError> sync_switch_account(AppState& state, VaultServices& services,
                                                   const SyncEndpoint& endpoint,
                                                   const WipeSteps& resets, shell::LogSink& log,
                                                   std::string email, SecretString password,
                                                   SecretString secret_key, bool merge) {
  // Parsed before the vault is touched, so a mistyped key costs neither a backup nor a login.
  auto parsed = core::secret_key_from_text(secret_key.view());
  if (!parsed.ok())
    return CmdError{ErrorCode::kSecretKeyFormat, parsed.error().message()};
  const core::SecretKey key = std::move(parsed).value();

  QM_TRY_ASSIGN(SwitchOutcome outcome,
                switch_account(state, endpoint, log, email, password.view(), key, merge));
  // The login was the last use of the password, so it is let go here and not at the end of the
  // function.
  password = SecretString();

  // The new account's entries are written before the old ones are deleted; if the store refuses,
  // the function returns with the old entries still there.
  QM_TRY(keep_text_in_keystore(services.keystore, outcome.new_account_id,
                               platform::keystore_entries::kSecretKey,
                               core::secret_key_to_text(key).view()));
  QM_TRY(keep_text_in_keystore(services.keystore, outcome.new_account_id,
                               platform::keystore_entries::kDeviceToken, outcome.token.view()));
  delete_keystore_entries(services.keystore, services.biometric, log, outcome.old_account_id);
  // Merged items may have other ids than in the old vault, so references kept in the settings are
  // rewritten through the map.
  QM_TRY(settings_remap_vault_refs(state, outcome.id_map));

  // The resets run once the new vault and the remapped settings are in place. A step that is not
  // set is skipped.
  for (const auto* reset : {&resets.files_reset, &resets.repo_hub_reset, &resets.secret_hub_reset,
                            &resets.quota_hub_reset, &resets.agent_reset}) {
    if (*reset)
      (*reset)();
  }
  // Without registered sync signals nothing is started here. When merge is false the attempt
  // pulled nothing, so sync_now is what asks for the first round with the new account.
  if (auto* sync = services.states.find<SyncSignals>()) {
    sync->restart_realtime();
    sync->sync_now();
  }
  services.notifier.notify_changed(VaultChange::kVault);
  log.info(kAccountSwitchLogTarget, "本机保险库改用账号 " + outcome.new_account_id + "（原账号 " +
                                        outcome.old_account_id + "，" +
                                        (merge ? "并入本机数据" : "放弃本机数据") + "），备份在 " +
                                        outcome.backup_dir.string());
  return SwitchResult{outcome.imported, outcome.skipped_files, outcome.backup_dir};
}

}  // namespace qm::app
