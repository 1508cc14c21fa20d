// app/sync/account_switch.h — moving this device from its own, unconnected vault to another,
// existing account: the old vault goes into a backup folder beside the vault, a new vault is made
// by logging in to the other account, and the old items are merged into it or left out. Any
// failure puts the old vault back where it was.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/app/hubs/wipe_steps.h"
#include "qm/app/records/vault_records.h"
#include "qm/app/shell/log_sink.h"
#include "qm/app/state/app_state.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/util/secret.h"

namespace qm::app {

inline constexpr std::string_view kAccountSwitchLogTarget = "quivermarsh_lib::account_switch";

struct SwitchOutcome {
  std::string old_account_id;
  std::string new_account_id;
  SecretString token;
  std::map<std::string, std::string> id_map;  // empty when the old data are left out
  std::uint64_t imported = 0;
  std::uint64_t skipped_files = 0;
  std::filesystem::path backup_dir;
};

// Points of a switch where a test may change the files under it (a backup that no longer opens,
// a file in the way of the move back).
enum class SwitchStep { kPulled, kMovingBack };
using SwitchStepHook = std::function<void(SwitchStep)>;

// Holds the vault mutex from its first step to its return, the network work included.
// Refusals, with nothing touched: not_initialized "本机还没有保险库", locked "保险库已锁定",
// connected "本机保险库已连接同步服务，请先断开同步", and the store's error when the account row
// cannot be read. Then the vault is closed and moved to the backup folder (internal
// "备份本机保险库失败：…" when that fails, the vault moved back and reopened), logged in to the
// other account as a new device at the vault path, and with `merge` filled from the server and
// given the old items. A failure after the backup revokes the new device (when the login
// succeeded), removes what the attempt created, moves the old vault back, reopens and unlocks it
// and answers sync_command_error of the cause (internal naming the backup when the move back
// fails too).
Result<SwitchOutcome, CmdError> switch_account(AppState& state, const SyncEndpoint& endpoint,
                                               shell::LogSink& log, std::string_view email,
                                               std::string_view password,
                                               const core::SecretKey& secret_key, bool merge,
                                               const SwitchStepHook& on_step = {});

// Deletes the old account's "device-token" and "biometric-vault-key" entries (a failure is
// logged and the next one tried) and its biometric credential. "secret-key" stays.
void delete_keystore_entries(platform::Keystore& keystore, platform::BiometricKeys& biometric,
                             shell::LogSink& log, std::string_view old_account_id);

// sync_switch_account: secret_key_format before anything; switch_account; the new account's
// "secret-key" and "device-token" (keystore "系统密钥库错误：…" on a refusal); the old account's
// entries deleted; the settings' vault references remapped; the files, repositories, secret files,
// quota and agent hubs reset; realtime restarted, a round asked for; "vault-changed"; one info
// line naming both accounts and the backup folder.
Result<SwitchResult, CmdError> sync_switch_account(AppState& state, VaultServices& services,
                                                   const SyncEndpoint& endpoint,
                                                   const WipeSteps& resets, shell::LogSink& log,
                                                   std::string email, SecretString password,
                                                   SecretString secret_key, bool merge);

}  // namespace qm::app
