#include <sys/stat.h>

#include "qm/core/api_keys/provider_table.h"
#include "qm/core/vault/schema.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

Vault::Vault(AccountRow account, std::filesystem::path blob_dir, Db db)
    : account_(std::move(account)),
      blob_dir_(std::move(blob_dir)),
      // Keys are masked by the built-in provider table unless the API-key subsystem sets others.
      api_key_prefixes_(api_key_prefix_list()),
      db_(std::move(db)) {}

DbResult<Db> vault_connect(const std::filesystem::path& path) {
  QM_TRY_ASSIGN(Db db, Db::open(path));
  QM_TRY(vault_migrate(db));
  return db;
}

DbResult<Vault> vault_open(const std::filesystem::path& path) {
  // Checked before SQLite sees the path, because SQLite would create a missing file. A link
  // (dangling or not) counts as present, so that opening it is refused by name.
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0)
    return VaultError::Kind::kNotCreated;
  QM_TRY_ASSIGN(Db db, vault_connect(path));
  QM_TRY_ASSIGN(AccountRow account, account_row_read(db));
  return Vault(std::move(account), vault_blob_dir(path), std::move(db));
}

std::filesystem::path vault_blob_dir(const std::filesystem::path& db_path) {
  const std::filesystem::path parent = db_path.parent_path();
  if (db_path.empty() || db_path == db_path.root_path() || parent.empty())
    return std::filesystem::path(".") / "blobs";
  return parent / "blobs";
}

}  // namespace qm::core
