// app/about/about_commands.h — the about page's commands: what build runs and
// where its data lives, opening those folders, removing this device's data, and
// deleting the account.
#pragma once

#include <optional>
#include <string>

#include "qm/app/about/about_services.h"
#include "qm/app/about/about_vocabulary.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/records/vault_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// The running build, the folder of the vault file (where it would be when there
// is none yet), the log folder, os "linux", arch "x86_64", isolated false and
// the built-in server address. Never fails.
AppInfo app_info(AppState& state, AboutServices& about);

// Opens the data or log folder in the file manager. A folder that does not
// exist (or no log folder at all) is not_found "目录还不存在"; a file manager
// that cannot be started is internal with the opener's text.
Result<Nothing, CmdError> app_open_dir(AppState& state, AboutServices& about, AppDir which);

// Removes this device's data of the vault: revokes this device first when the
// vault is connected (a failure there is logged and the wipe goes on), then the
// local wipe. No vault is not_initialized. Runs on the blocking pool.
Result<Nothing, CmdError> reset_all_data(AppState& state, ChangeNotifier& notifier,
                                         AboutServices& about);

// Deletes the account after checking the master password: on the server first
// when the vault is connected (a server refusal leaves everything local as it
// was), then the local wipe. Runs on the blocking pool; the password is wiped
// when it is no longer needed.
Result<Nothing, CmdError> delete_account(AppState& state, ChangeNotifier& notifier,
                                         AboutServices& about, SecretString password);

}  // namespace qm::app
