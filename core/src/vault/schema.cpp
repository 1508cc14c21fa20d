#include "qm/core/vault/schema.h"

#include <array>
#include <string>
#include <string_view>

#include "qm/core/vault/transaction.h"

namespace qm::core {
namespace {

// Each batch is a list of statements; batch n takes a file from version n - 1 to n. The batches
// are frozen: files in the field went through them, so changes only ever come as a new batch.
// Batches 4 and 5 reset last_seen_revision because older program versions skipped pulled items
// of types they did not know (repository secret files, groups) while still advancing it; the
// reset makes the next sync pull every item again.
constexpr std::string_view kBatch1[] = {
    "CREATE TABLE account ("
    " id TEXT PRIMARY KEY,"
    " email TEXT,"
    " server_url TEXT,"
    " kdf_params TEXT NOT NULL,"
    " salt BLOB NOT NULL,"
    " wrapped_vault_key BLOB NOT NULL,"
    " wrapped_by_recovery BLOB,"
    " key_check BLOB NOT NULL,"
    " last_seen_revision INTEGER NOT NULL DEFAULT 0,"
    " last_password_unlock_at INTEGER NOT NULL)",
    "CREATE TABLE items ("
    " id TEXT PRIMARY KEY,"
    " type TEXT NOT NULL,"
    " ciphertext BLOB NOT NULL,"
    " revision INTEGER NOT NULL DEFAULT 0,"
    " updated_at INTEGER NOT NULL,"
    " deleted INTEGER NOT NULL DEFAULT 0,"
    " dirty INTEGER NOT NULL DEFAULT 1)",
    "CREATE TABLE item_history ("
    " item_id TEXT NOT NULL,"
    " revision INTEGER NOT NULL,"
    " ciphertext BLOB NOT NULL,"
    " replaced_at INTEGER NOT NULL)",
    "CREATE INDEX item_history_item ON item_history(item_id, replaced_at)",
    "CREATE TABLE blobs ("
    " blob_id TEXT PRIMARY KEY,"
    " file_item_id TEXT,"
    " chunk_index INTEGER,"
    " size INTEGER,"
    " local_path TEXT,"
    " state TEXT)",
    "CREATE TABLE device_local ("
    " item_id TEXT NOT NULL,"
    " key TEXT NOT NULL,"
    " value BLOB NOT NULL,"
    " PRIMARY KEY (item_id, key))",
    "CREATE TABLE search_index (id INTEGER PRIMARY KEY, ciphertext BLOB)",
};
constexpr std::string_view kBatch2[] = {
    "ALTER TABLE account ADD COLUMN device_id TEXT",
    "ALTER TABLE account ADD COLUMN role TEXT",
    "ALTER TABLE account ADD COLUMN last_sync_at INTEGER",
};
constexpr std::string_view kBatch3[] = {
    "ALTER TABLE account ADD COLUMN remote_wrapped_vault_key BLOB",
};
constexpr std::string_view kBatch4[] = {
    "ALTER TABLE account ADD COLUMN install_id TEXT",
    "UPDATE account SET last_seen_revision = 0",
};
constexpr std::string_view kBatch5[] = {
    "UPDATE account SET last_seen_revision = 0",
};
constexpr std::string_view kBatch6[] = {
    "ALTER TABLE blobs ADD COLUMN last_access INTEGER NOT NULL DEFAULT 0",
    "CREATE INDEX blobs_item ON blobs(file_item_id)",
};

// The rows waiting for push, oldest change first: collecting a push batch and telling whether
// any item waits read this index instead of scanning and sorting the whole table.
constexpr std::string_view kBatch7[] = {
    "CREATE INDEX items_dirty ON items(updated_at) WHERE dirty = 1",
};

constexpr std::array<std::span<const std::string_view>, kSchemaVersion> kBatches = {
    kBatch1, kBatch2, kBatch3, kBatch4, kBatch5, kBatch6, kBatch7,
};

DbResult<void> apply_batches_from(Db& db, std::int64_t version) {
  for (std::int64_t number = version + 1; number <= kSchemaVersion; ++number) {
    for (std::string_view statement : kBatches[static_cast<std::size_t>(number - 1)])
      QM_TRY(db.exec(statement));
    QM_TRY(db.exec("PRAGMA user_version = " + std::to_string(number)));
  }
  return {};
}

}  // namespace

DbResult<void> vault_apply_pragmas(Db& db) {
  QM_TRY(db.exec("PRAGMA journal_mode = WAL"));
  QM_TRY(db.exec("PRAGMA foreign_keys = ON"));
  return db.exec("PRAGMA secure_delete = ON");
}

DbResult<std::int64_t> vault_schema_version(Db& db) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare("PRAGMA user_version"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return VaultError::database("user_version returned no row");
  return stmt.integer(0);
}

DbResult<void> vault_migrate(Db& db) {
  QM_TRY(vault_apply_pragmas(db));
  QM_TRY_ASSIGN(const std::int64_t version, vault_schema_version(db));
  return run_in_transaction(db, [&]() -> DbResult<void> {
    // Taken as unsigned, a negative version is very large: a file from an unknown newer
    // schema is opened as it is.
    if (static_cast<std::uint64_t>(version) >= static_cast<std::uint64_t>(kSchemaVersion))
      return {};
    return apply_batches_from(db, version);
  });
}

}  // namespace qm::core
