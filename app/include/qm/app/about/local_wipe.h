// app/about/local_wipe.h — removing this device's data of a vault: the files,
// the credential entries, the settings that point into the vault and the hubs'
// states.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/app/about/about_services.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/core/result.h"

namespace qm::app {

// Under the vault mutex: closes the open vault, removes the "blobs" folder
// beside the vault file (a failure is logged at Warn and the removal goes on),
// then the vault file, its "-wal" and its "-shm" file (missing ones are
// skipped). When one of them cannot be removed the vault is opened again
// (locked) and the answer is internal "无法删除 <path>：<error>"; later files
// are not attempted.
Result<void, CmdError> wipe_vault_files(AppState& state, shell::LogSink& log);

// Deletes the account's "secret-key", "device-token" and "biometric-vault-key"
// entries and its biometric credential. Each failure is logged at Warn and the
// others are still tried; the names of the entries that remain are returned
// (empty when all are gone).
std::vector<std::string> wipe_keystore_entries(AboutServices& about, std::string_view account_id);

// The whole wipe, in order: the vault files (a failure there ends the wipe with
// nothing else changed and no event), the credential entries, the settings that
// refer into the vault (biometric flags off, no key groups, no API-key targets;
// saved), the SSH key files, the hubs, then "vault-changed". Failures after the
// file step are logged and the wipe goes on; the first of them is the answer
// (internal), so that a secret left in the credential store is never reported
// as removed.
Result<void, CmdError> local_wipe(AppState& state, ChangeNotifier& notifier, AboutServices& about,
                                  std::string_view account_id);

}  // namespace qm::app
