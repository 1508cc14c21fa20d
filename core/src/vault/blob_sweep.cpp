#include "qm/core/vault/blob_sweep.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <unordered_set>
#include <vector>

#include "qm/core/files/blob_id.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/transaction.h"

namespace qm::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kPartEnding = ".part";

// Removes a regular file and gives its size; nothing when it is not one or stays.
std::optional<std::uint64_t> remove_file(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || ::unlink(path.c_str()) != 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

// The blob a file in the blob directory belongs to: its own name, or the id before the ending
// of a temporary file ("<id>.part", "<id>.<random>.part"). Nothing for any other name.
std::optional<std::string_view> blob_of_file_name(std::string_view name) {
  if (blob_id_valid(name))
    return name;
  if (name.size() <= kBlobIdLength + kPartEnding.size() || name[kBlobIdLength] != '.' ||
      !name.ends_with(kPartEnding))
    return std::nullopt;
  const std::string_view id = name.substr(0, kBlobIdLength);
  if (!blob_id_valid(id))
    return std::nullopt;
  return id;
}

// Rows of items that do not exist and are not claimed: deleted together, then their files.
DbResult<void> sweep_rows(Vault& vault, const BlobClaims& claims, BlobSweep& swept) {
  Db& db = vault.db();
  QM_TRY_ASSIGN(std::vector<std::string> orphans,
                db_texts(db,
                         "SELECT blob_id FROM blobs b WHERE NOT EXISTS "
                         "(SELECT 1 FROM items i WHERE i.id = b.file_item_id)"));
  std::erase_if(orphans, [&](const std::string& id) { return claims.claimed(id); });
  if (orphans.empty())
    return {};
  QM_TRY(run_in_transaction(db, [&]() -> DbResult<void> {
    for (const std::string& id : orphans)
      QM_TRY(db_run(db, "DELETE FROM blobs WHERE blob_id = ?1", id));
    return {};
  }));
  swept.rows = orphans.size();
  for (const std::string& id : orphans)
    if (const auto path = blob_path(vault.blob_dir(), id))
      swept.bytes += remove_file(*path).value_or(0);
  return {};
}

// The files of the blob directory's folders that are named as blobs no row names and nobody
// claims; listed in full before any is removed.
DbResult<std::vector<fs::path>> unnamed_files(const fs::path& blob_dir,
                                              const std::unordered_set<std::string>& named,
                                              const BlobClaims& claims) {
  std::vector<fs::path> found;
  std::error_code ec;
  fs::directory_iterator folders(blob_dir, ec);
  if (ec == std::errc::no_such_file_or_directory)
    return found;  // nothing imported or downloaded yet
  if (ec)
    return VaultError::io(ec.value());  // the filesystem library's codes are errno values
  for (const fs::directory_entry& folder : folders) {
    if (!folder.is_directory(ec) || folder.is_symlink(ec))
      continue;
    const std::string prefix = folder.path().filename().string();
    fs::directory_iterator files(folder.path(), ec);
    if (ec)
      return VaultError::io(ec.value());
    for (const fs::directory_entry& file : files) {
      const std::string name = file.path().filename().string();
      const auto blob = blob_of_file_name(name);
      // A blob lies only in the folder of its own first two characters.
      if (!blob || !blob->starts_with(prefix) || prefix.size() != 2)
        continue;
      if (named.contains(std::string(*blob)) || claims.claimed(*blob))
        continue;
      found.push_back(file.path());
    }
  }
  return found;
}

}  // namespace

DbResult<BlobSweep> vault_blobs_sweep(Vault& vault, const BlobClaims& claims) {
  BlobSweep swept;
  QM_TRY(sweep_rows(vault, claims, swept));
  QM_TRY_ASSIGN(const std::vector<std::string> rows,
                db_texts(vault.db(), "SELECT blob_id FROM blobs"));
  const std::unordered_set<std::string> named(rows.begin(), rows.end());
  QM_TRY_ASSIGN(const std::vector<fs::path> unnamed,
                unnamed_files(vault.blob_dir(), named, claims));
  for (const fs::path& path : unnamed) {
    if (const auto size = remove_file(path)) {
      ++swept.files;
      swept.bytes += *size;
    }
  }
  return swept;
}

}  // namespace qm::core
