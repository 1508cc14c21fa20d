/*
 * Stores and loads the account row and derives the master secret from it. Reading turns the
 * columns into an AccountRow, whose salt and key derivation parameters later feed
 * account_master_secret together with the password and secret key. The salt's length is checked at
 * that later point and not on reading, so a row with a short salt still loads.
 */
#include "qm/core/vault/account_row.h"

namespace qm::core {

DbResult<AccountRow> account_row_read(Db& db) {
  // The column order here must match the indices read below. Only wrapped_by_recovery may be NULL;
  // a NULL in another column fails its typed read. The email is written on insert but not loaded.
  QM_TRY_ASSIGN(Statement stmt,
                db.prepare("SELECT id, kdf_params, salt, wrapped_vault_key, wrapped_by_recovery, "
                           "key_check, last_password_unlock_at FROM account"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return VaultError::Kind::kNotCreated;
  AccountRow account;
  QM_TRY_ASSIGN(account.id, stmt.text(0));
  QM_TRY_ASSIGN(const std::string kdf_text, stmt.text(1));
  QM_TRY_ASSIGN(account.salt, stmt.blob(2));
  QM_TRY_ASSIGN(account.wrapped_vault_key, stmt.blob(3));
  QM_TRY_ASSIGN(account.wrapped_by_recovery, stmt.optional_blob(4));
  QM_TRY_ASSIGN(account.key_check, stmt.blob(5));
  QM_TRY_ASSIGN(account.last_password_unlock_at, stmt.integer(6));
  // Ranges are checked only when a key is derived, so out-of-range values open fine here.
  auto params = kdf_params_from_text(kdf_text);
  if (!params.ok())
    return VaultError::corrupt("kdf_params");
  account.kdf_params = *params;
  return account;
}

// The view points into account.salt, so the account must outlive it and keep its salt unchanged. A
// salt of 7 bytes is reported as corrupt, one of 8 passes.
DbResult<ByteView> account_salt(const AccountRow& account) {
  constexpr std::size_t kShortestSalt = 8;
  if (account.salt.size() < kShortestSalt)
    return VaultError::corrupt("salt");
  return ByteView(account.salt);
}

DbResult<MasterSecret> account_master_secret(const AccountRow& account, std::string_view password,
                                             const SecretKey& secret_key) {
  QM_TRY_ASSIGN(const ByteView salt, account_salt(account));
  QM_TRY_ASSIGN(MasterSecret master,
                kdf_master_secret(password, secret_key, salt, account.kdf_params));
  return master;
}

DbResult<void> account_row_insert(Db& db, const AccountRow& account,
                                  std::optional<std::string_view> email) {
  // Arguments are listed in the order of ?1 to ?8. The parameters are written as JSON text, which
  // account_row_read parses again.
  QM_TRY(db_run(db,
                "INSERT INTO account (id, email, kdf_params, salt, wrapped_vault_key, "
                "wrapped_by_recovery, key_check, last_password_unlock_at) "
                "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
                account.id, email, kdf_params_to_json(account.kdf_params), account.salt,
                account.wrapped_vault_key, account.wrapped_by_recovery, account.key_check,
                account.last_password_unlock_at));
  return {};
}

DbResult<std::int64_t> account_row_count(Db& db) {
  QM_TRY_ASSIGN(Statement stmt, db.prepare("SELECT COUNT(*) FROM account"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  // COUNT(*) gives a row holding 0 even for an empty table, so a missing row is an error and not a
  // count of zero.
  if (!row)
    return VaultError::database("COUNT returned no row");
  return stmt.integer(0);
}

}  // namespace qm::core
