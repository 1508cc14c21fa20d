// core/vault/vault.h — the open vault of one database file, and opening it locked.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/core/crypto/key32.h"
#include "qm/core/util/clock.h"
#include "qm/core/vault/account_row.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/summary_index.h"

namespace qm::core {

// What an unlocked vault holds: the Vault Key (wiped when released) and the item index, one
// summary per row of the items table. A bulk change that failed part-way leaves the index as it
// was although some of its rows were committed: the index is then stale, and the next bulk change
// that completes rebuilds it whole.
struct UnlockedState {
  Key32 vault_key;
  SummaryIndex index;
  bool index_stale = false;
  // Tells this unlock apart from every other one in the process (vault_stamp.h).
  std::uint64_t serial = 0;
};

// The open vault: the account row read at open, the blob directory beside the file, while
// unlocked the Vault Key and the item index, and the connection. Not copyable; dropping it wipes
// the key and closes the connection. Every use happens under the caller's vault mutex.
class Vault {
 public:
  Vault(AccountRow account, std::filesystem::path blob_dir, Db db);
  Vault(Vault&&) noexcept = default;
  Vault& operator=(Vault&&) noexcept = default;
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  const AccountRow& account() const { return account_; }
  // For the operations that rewrite an account column: they update this copy with the table.
  AccountRow& account() { return account_; }
  const std::filesystem::path& blob_dir() const { return blob_dir_; }
  Db& db() { return db_; }

  bool is_unlocked() const { return unlocked_.has_value(); }
  // The unlocked state; absent while locked.
  std::optional<UnlockedState>& unlocked() { return unlocked_; }
  const std::optional<UnlockedState>& unlocked() const { return unlocked_; }

  // The prefixes of the API-key provider table that summaries mask keys with: the built-in
  // table's (core/api_keys/provider_table.h).
  ApiKeyPrefixes api_key_prefixes() const { return api_key_prefixes_; }

  // The time of a write, read once per write: milliseconds since the Unix epoch from the
  // vault's clock, the system's unless another was handed in.
  std::int64_t now() const { return clock_->wall_ms(); }
  // The clock must outlive the vault.
  void set_clock(const Clock& clock) { clock_ = &clock; }

 private:
  AccountRow account_;
  std::filesystem::path blob_dir_;
  std::optional<UnlockedState> unlocked_;
  std::vector<std::string> api_key_prefixes_;
  const Clock* clock_ = &system_clock();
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
