// app/sync/vault_files_move.h — moving a closed vault's files (database, its SQLite companions
// and the blob folder beside it) to another place by renaming only, for the backup an account
// switch makes and for putting that backup back.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "qm/app/sync/vault_move_error.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"
#include "qm/core/vault/vault.h"

namespace qm::app {

// The folder of a database path: its parent, or "." for a path without one.
std::filesystem::path vault_folder_of(const std::filesystem::path& db_path);

// The backup folder of a switch made at `now_ms`: <folder of the vault>/"backups"/"vault-<ms>".
std::filesystem::path switch_backup_dir(const std::filesystem::path& vault_path,
                                        std::int64_t now_ms);

// The database path inside a backup folder: the vault file's own name ("vault.db" when the path
// has none).
std::filesystem::path backup_database_path(const std::filesystem::path& backup_dir,
                                           const std::filesystem::path& vault_path);

// Creates the folder of `to`, then renames the "blobs" folder beside `from` (when there is one),
// "<from>-wal", "<from>-shm" and finally `from` itself to the same names beside `to`. Missing
// parts are skipped. Nothing is ever copied or replaced: a target that already exists, or one on
// another file system, fails with the system's text and ends the move at that part.
Result<void, VaultMoveError> move_vault_files(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

// Opens the vault at `path` and unlocks it with the key; none when it does not open, a locked
// vault when the key does not fit.
std::optional<core::Vault> reopen_vault_at(const std::filesystem::path& path,
                                           const core::Key32& vault_key);

}  // namespace qm::app
