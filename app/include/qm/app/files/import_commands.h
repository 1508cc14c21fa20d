// app/files/import_commands.h — files entering the vault: each given file sealed into chunk
// blobs under a key of its own, with a thumbnail and a preview where it allows, and stored as a
// new file item; the progress is reported file by file.
#pragma once

#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/files/import_error.h"
#include "qm/app/records/argument_records.h"
#include "qm/app/records/file_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"

namespace qm::app {

// `file_import`: fails as a whole only before any file is touched (locked, no vault, a path
// text holding NUL). Then, for each path in order: "file-import-progress" {index, total,
// name}, and the file is imported; its failure is its result's error and the others go on.
// When at least one file was stored: "items-changed" through the notifier, then
// "files-changed". The source files are only read.
Result<std::vector<ImportResult>, CmdError> file_import(AppState& state, VaultServices& services,
                                                        std::vector<std::string> paths,
                                                        ImportOptions options);

// One file of an import: its result, or why it was not stored.
Result<ImportResult, ImportError> file_import_one(AppState& state, VaultServices& services,
                                                  const std::string& path,
                                                  const ImportOptions& options);

}  // namespace qm::app
