// app/vault/account_reads.h — the short reads of the open vault behind the local wipe and
// the account deletion: what would be lost, and the ids those commands need before they act.
#pragma once

#include <optional>
#include <string>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/vault_records.h"
#include "qm/app/state/app_state.h"
#include "qm/core/vault/vault_sync.h"

namespace qm::app {

// The account e-mail and administrator flag of the sync connection (null and false when not
// connected), the number of listed items (0 while locked), and whether changes made here wait
// for upload (false when not connected). not_initialized with no vault; internal when the
// account row cannot be read.
Result<ResetPreview, CmdError> reset_preview(AppState& state);

struct ResetAccountRow {
  std::string account_id;
  std::optional<std::string> device_id;  // when connected
};
// The account id and, when connected, this device's id; for the local wipe.
Result<ResetAccountRow, CmdError> with_vault_reset_account_row(AppState& state);

struct DeleteAccountRow {
  std::string account_id;
  std::optional<core::SyncState> sync;  // when connected
};
// The account id and the whole sync state when connected; for the account deletion.
Result<DeleteAccountRow, CmdError> with_vault_delete_account_row(AppState& state);

}  // namespace qm::app
