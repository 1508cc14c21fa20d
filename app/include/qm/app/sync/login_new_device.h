// app/sync/login_new_device.h — the command that gives a device without a vault the vault of
// an existing account: log in on the account server, create the local vault from the account,
// keep its keys in the credential store and make it the open vault.
#pragma once

#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/state/app_state.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// The message of the refusal on a device that already has a vault.
inline constexpr std::string_view kDeviceHasVaultText = "本机已有保险库";

// Runs on the blocking pool. In order:
// - already_exists "本机已有保险库" while a vault is open (even locked) or any file lies at the
//   vault path (a vault that could not be opened is still the user's vault);
// - secret_key_format "Secret Key 格式不正确" when the typed key does not parse;
// - internal with the file-system error's text when the data folder cannot be made;
// - the login on the endpoint's server, which creates the vault at the vault path; any failure
//   there removes the database file this call created (with its -wal and -shm) and answers as
//   sync_command_error maps it;
// - "secret-key" (text form) and then "device-token" kept under the account id; a refusal
//   answers keystore "系统密钥库错误：…" after revoking the new device (best effort) and
//   removing the database it created, so that a retry starts clean;
// - the new vault, unlocked, installed as the open vault; the sync hub (when registered) told to
//   restart realtime and to sync; "vault-changed" announced.
// No lock is held across the network work; nothing secret reaches the log.
Result<Nothing, CmdError> sync_login_new_device(AppState& state, VaultServices& services,
                                                const SyncEndpoint& endpoint, std::string email,
                                                SecretString password, SecretString secret_key);

}  // namespace qm::app
