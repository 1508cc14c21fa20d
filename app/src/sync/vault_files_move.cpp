/*
 * Moves a vault's database and blobs to another place and reopens a vault from a path. Moves are
 * renames that refuse to replace anything, done one after another; the first failure ends the move
 * and leaves earlier renames in place. The path helpers fix where folders and backups lie.
 */
#include "qm/app/sync/vault_files_move.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <system_error>

#include "qm/core/vault/vault_lifecycle.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// Looks at the entry itself and not at a link's target, so a dangling symlink still counts as
// present and is moved.
bool metadata_readable(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  return !ec && status.type() != fs::file_type::not_found;
}

// rename(2) would silently replace an existing file or empty folder at the target; a vault must
// never be overwritten that way.
Result<void, VaultMoveError> rename_no_replace(const fs::path& from, const fs::path& to) {
  // The kernel checks and renames in one step, so no file can appear at the target in between; an
  // occupied target fails with EEXIST.
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    return fail(VaultMoveError::rename(from, to, errno));
  }
  return {};
}

}  // namespace

// A bare "vault.db" has no parent and gives ".", which keeps later joins relative to the working
// directory.
fs::path vault_folder_of(const fs::path& db_path) {
  return db_path.has_parent_path() ? db_path.parent_path() : fs::path(".");
}

// For /data/vault.db at 1700 this gives /data/backups/vault-1700.
fs::path switch_backup_dir(const fs::path& vault_path, std::int64_t now_ms) {
  return vault_folder_of(vault_path) / "backups" / ("vault-" + std::to_string(now_ms));
}

fs::path backup_database_path(const fs::path& backup_dir, const fs::path& vault_path) {
  return backup_dir / (vault_path.has_filename() ? vault_path.filename() : fs::path("vault.db"));
}

Result<void, VaultMoveError> move_vault_files(const fs::path& from, const fs::path& to) {
  std::error_code ec;
  fs::create_directories(vault_folder_of(to), ec);
  if (ec)
    return fail(VaultMoveError::folder(vault_folder_of(to), ec.value()));
  if (const fs::path blobs = vault_folder_of(from) / "blobs"; metadata_readable(blobs))
    QM_TRY(rename_no_replace(blobs, vault_folder_of(to) / "blobs"));
  // The main database goes last, so it does not appear at the target before its SQLite companion
  // files; absent companions are skipped.
  for (const char* suffix : {"-wal", "-shm", ""}) {
    fs::path source = from;
    source += suffix;
    if (!metadata_readable(source))
      continue;
    fs::path target = to;
    target += suffix;
    QM_TRY(rename_no_replace(source, target));
  }
  return {};
}

// Only a failed open gives nothing. If the key does not unlock the vault, it is still returned,
// but locked.
std::optional<core::Vault> reopen_vault_at(const fs::path& path, const core::Key32& vault_key) {
  auto opened = core::vault_open(path);
  if (!opened.ok())
    return std::nullopt;
  core::Vault vault = std::move(opened).value();
  (void)core::vault_unlock_with_key(vault, vault_key.clone());
  return vault;
}

}  // namespace qm::app
