// core/vault/schema.h — the vault file's schema: connection pragmas and the seven migration
// batches counted in SQLite's user_version.
#pragma once

#include <cstdint>

#include "qm/core/vault/db.h"

namespace qm::core {

// The number of migration batches; a file at this version (or above) has the current schema.
inline constexpr std::int64_t kSchemaVersion = 7;

// Sets journal_mode WAL, foreign_keys ON and secure_delete ON, outside any transaction.
// Fails with Database.
DbResult<void> vault_apply_pragmas(Db& db);

// Brings a freshly opened connection to the current schema: sets the pragmas, then applies the
// missing batches and their user_version updates in one transaction. A file at version 7 or
// above (a negative version counts as very large) is left unchanged. On failure the schema and
// user_version are as they were before the call, and the error is Database.
DbResult<void> vault_migrate(Db& db);

// SQLite's user_version of the connection's main database. Fails with Database.
DbResult<std::int64_t> vault_schema_version(Db& db);

}  // namespace qm::core
