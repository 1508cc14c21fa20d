// app/files/file_errors.h — the one way a failure of the file store reaches the user
// interface from every file command that reads, writes, imports, exports or downloads content.
#pragma once

#include "qm/app/command/cmd_error.h"
#include "qm/core/files/file_error.h"

namespace qm::app {

// TooLarge "too_large", NotLocal "not_local" (with the advice to connect to the sync service),
// Integrity and Crypto alike "integrity" (a blob that does not open looks like damage),
// Cancelled "cancelled", Io "io" with the system's text; Vault as cmd_error_from_core, Sync
// as sync_command_error.
CmdError cmd_error_from_file(const core::FileError& error);

}  // namespace qm::app
