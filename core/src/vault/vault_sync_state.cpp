/*
 * Reads and changes the server side of the account row: the login columns, the revision counter,
 * the sync time and a second wrapping of the vault key. The readers step an unfiltered SELECT
 * once, so they use the first row alone, and a missing row becomes either an empty optional or
 * kNotCreated. vault_account_login and vault_restore_account_login are a pair that takes the four
 * login columns out and puts them back. vault_disconnect clears three of those columns, keeps the
 * email and marks the local data as not yet uploaded.
 */
#include "qm/core/vault/transaction.h"
#include "qm/core/vault/vault_sync.h"
#include "remote_wrap.h"

namespace qm::core {

// A row without server_url or device_id gives the same empty optional as no row at all. Other gaps
// are filled in: a NULL email becomes an empty string and a NULL role becomes "member".
DbResult<std::optional<SyncState>> vault_sync_state(Vault& vault) {
  QM_TRY_ASSIGN(Statement stmt,
                vault.db().prepare("SELECT server_url, email, device_id, role, "
                                   "last_seen_revision, last_sync_at FROM account"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return std::optional<SyncState>();
  QM_TRY_ASSIGN(std::optional<std::string> server_url, stmt.optional_text(0));
  QM_TRY_ASSIGN(std::optional<std::string> email, stmt.optional_text(1));
  QM_TRY_ASSIGN(std::optional<std::string> device_id, stmt.optional_text(2));
  QM_TRY_ASSIGN(std::optional<std::string> role, stmt.optional_text(3));
  QM_TRY_ASSIGN(const std::int64_t last_seen, stmt.integer(4));
  QM_TRY_ASSIGN(const std::optional<std::int64_t> last_sync_at, stmt.optional_integer(5));
  if (!server_url || !device_id)
    return std::optional<SyncState>();
  return std::optional<SyncState>(SyncState{
      std::move(*server_url),
      email ? std::move(*email) : std::string(),
      std::move(*device_id),
      role ? std::move(*role) : std::string("member"),
      last_seen,
      last_sync_at,
  });
}

DbResult<AccountLogin> vault_account_login(Vault& vault) {
  QM_TRY_ASSIGN(Statement stmt,
                vault.db().prepare("SELECT server_url, email, device_id, role FROM account"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return VaultError::Kind::kNotCreated;
  AccountLogin login;
  QM_TRY_ASSIGN(login.server_url, stmt.optional_text(0));
  QM_TRY_ASSIGN(login.email, stmt.optional_text(1));
  QM_TRY_ASSIGN(login.device_id, stmt.optional_text(2));
  QM_TRY_ASSIGN(login.role, stmt.optional_text(3));
  return login;
}

// last_seen_revision and last_sync_at are not part of the login, so putting one back after
// vault_disconnect leaves the 0 and the NULL written there.
DbResult<void> vault_restore_account_login(Vault& vault, const AccountLogin& login) {
  QM_TRY(db_run(vault.db(),
                "UPDATE account SET server_url = ?1, email = ?2, device_id = ?3, role = ?4",
                login.server_url, login.email, login.device_id, login.role));
  return {};
}

DbResult<std::int64_t> vault_last_seen_revision(Vault& vault) {
  QM_TRY_ASSIGN(Statement stmt, vault.db().prepare("SELECT last_seen_revision FROM account"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return VaultError::Kind::kNotCreated;
  return stmt.integer(0);
}

DbResult<void> vault_disconnect(Vault& vault) {
  Db& db = vault.db();
  // The three updates belong together: if the account were cleared alone, items would keep
  // revisions counted by a server the vault no longer knows.
  return run_in_transaction(db, [&]() -> DbResult<void> {
    QM_TRY(
        db.exec("UPDATE account SET server_url = NULL, device_id = NULL, role = NULL, "
                "last_seen_revision = 0, last_sync_at = NULL"));
    QM_TRY(db.exec("UPDATE items SET revision = 0, dirty = 1"));
    // Only blobs in state cached change; a blob in another state keeps it.
    QM_TRY(db_run(db, "UPDATE blobs SET state = ?1 WHERE state = ?2", "pending_upload", "cached"));
    return {};
  });
}

// A missing row and a NULL column both come back as an empty optional.
DbResult<std::optional<Bytes>> read_remote_wrap(Db& db) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare("SELECT remote_wrapped_vault_key FROM account"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return std::optional<Bytes>();
  return stmt.optional_blob(0);
}

DbResult<void> vault_set_remote_wrapped_key(Vault& vault, const AccountBundle& bundle) {
  const AccountRow& account = vault.account();
  // The bundle's wrapping is worth a column only if it is for this account and differs from the
  // local one; otherwise the column has to be NULL.
  const bool keep =
      bundle.account_id == account.id && bundle.wrapped_vault_key != account.wrapped_vault_key;
  // Every sync round ends here, and mostly with the value the row already holds: writing it
  // again would cost a commit, and a disk flush, per round.
  QM_TRY_ASSIGN(const std::optional<Bytes> stored, read_remote_wrap(vault.db()));
  // With keep set, an empty optional compares unequal to the bundle's bytes, so a NULL column is
  // written; without it, a column that is already NULL needs no write.
  if (keep ? stored == bundle.wrapped_vault_key : !stored.has_value())
    return {};
  if (keep) {
    QM_TRY(db_run(vault.db(), "UPDATE account SET remote_wrapped_vault_key = ?1",
                  bundle.wrapped_vault_key));
    return {};
  }
  QM_TRY(vault.db().exec("UPDATE account SET remote_wrapped_vault_key = NULL"));
  return {};
}

}  // namespace qm::core
