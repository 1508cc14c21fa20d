// core/vault/vault.h — the open vault of one database file, and opening it locked.
#pragma once

#include <filesystem>

#include "qm/core/vault/account_row.h"
#include "qm/core/vault/db.h"

namespace qm::core {

// The open vault: the account row read at open, the blob directory beside the file and the
// connection. Not copyable; dropping it closes the connection. Every use happens under the
// caller's vault mutex.
class Vault {
 public:
  Vault(AccountRow account, std::filesystem::path blob_dir, Db db)
      : account_(std::move(account)), blob_dir_(std::move(blob_dir)), db_(std::move(db)) {}
  Vault(Vault&&) noexcept = default;
  Vault& operator=(Vault&&) noexcept = default;
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  const AccountRow& account() const { return account_; }
  // For the operations that rewrite an account column: they update this copy with the table.
  AccountRow& account() { return account_; }
  const std::filesystem::path& blob_dir() const { return blob_dir_; }
  Db& db() { return db_; }

 private:
  AccountRow account_;
  std::filesystem::path blob_dir_;
  Db db_;
};

// Opens the database with the vault's connection settings and migrates it to the current
// schema, creating the file when it is missing. Used by opening and by the creation operations.
// Fails with Database; a failed migration leaves the file's schema as it was.
DbResult<Db> vault_connect(const std::filesystem::path& path);

// Opens an existing vault file, locked. A path that does not exist (or whose metadata cannot be
// read) is NotCreated and no file is created; a file without an account row is migrated and
// then NotCreated; a file that is not a database, or a failed migration, is Database; stored
// kdf_params that do not read are Corrupt "kdf_params".
DbResult<Vault> vault_open(const std::filesystem::path& path);

// The blob directory of a database path: its parent joined with "blobs", or "./blobs" when the
// path has no parent (an empty path or a root). Neither checks nor creates it.
std::filesystem::path vault_blob_dir(const std::filesystem::path& db_path);

}  // namespace qm::core
