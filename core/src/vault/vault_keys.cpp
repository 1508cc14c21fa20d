/*
 * Manages how the vault key is wrapped. Password and secret key give a master secret, from which
 * come both the wrapping key that opens the stored wrap and the auth key. A password change keeps
 * the vault key and makes only a new wrap: vault_change_password returns it without storing
 * anything, and vault_store_wrapped_key writes such a wrap to the account row. Recovery gets the
 * vault key from a second wrap, and vault_create_from_remote builds a new vault file from an
 * account bundle.
 */
#include "qm/core/vault/vault_keys.h"

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/kdf.h"
#include "qm/core/vault/account_row.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/schema.h"
#include "qm/core/vault/vault_lifecycle.h"

namespace qm::core {
namespace {

// Opens the stored local wrap with the password's wrapping key; BadCredentials when it does not.
DbResult<Key32> open_local_wrap(const AccountRow& account, const MasterSecret& master) {
  auto opened = envelope_open_key(kdf_wrapping_key(master), aad_vault_key(account.id),
                                  account.wrapped_vault_key);
  // A failed opening does not tell a wrong password from a wrong secret key or a damaged wrap, so
  // each is reported as bad credentials.
  if (!opened.ok())
    return VaultError::Kind::kBadCredentials;
  return std::move(opened).value();
}

DbResult<Bytes> wrap_under(const AccountRow& account, const MasterSecret& master,
                           const Key32& vault_key) {
  // The account id goes in as associated data, so the wrap opens only for the same account id.
  QM_TRY_ASSIGN(Bytes wrapped, envelope_seal(kdf_wrapping_key(master), aad_vault_key(account.id),
                                             vault_key.view()));
  return wrapped;
}

}  // namespace

DbResult<void> vault_recover(Vault& vault, const RecoveryCode& code, const SecretKey& secret_key,
                             std::string_view new_password) {
  const AccountRow& account = vault.account();
  // An account without a recovery wrap gives the same error as a wrong code.
  if (!account.wrapped_by_recovery)
    return VaultError::Kind::kBadRecoveryCode;
  QM_TRY_ASSIGN(const ByteView salt, account_salt(account));
  auto opened = envelope_open_key(recovery_key(code, salt), aad_vault_key_recovery(account.id),
                                  *account.wrapped_by_recovery);
  if (!opened.ok())
    return VaultError::Kind::kBadRecoveryCode;
  Key32 vault_key = std::move(opened).value();
  // The new wrap is stored before the index is built, so the new password holds even if building
  // fails. The recovery wrap is not touched and the same code still opens it.
  QM_TRY(vault_rewrap_with_password(vault, vault_key, secret_key, new_password));
  return vault_build_index(vault, std::move(vault_key));
}

DbResult<void> vault_rewrap_with_password(Vault& vault, const Key32& vault_key,
                                          const SecretKey& secret_key,
                                          std::string_view new_password) {
  AccountRow& account = vault.account();
  QM_TRY_ASSIGN(const MasterSecret master,
                account_master_secret(account, new_password, secret_key));
  QM_TRY_ASSIGN(Bytes wrapped, wrap_under(account, master, vault_key));
  const std::int64_t now = vault.now();
  // Without a WHERE the statement writes every account row; it relies on the table holding a
  // single one.
  QM_TRY(db_run(vault.db(),
                "UPDATE account SET wrapped_vault_key = ?1, last_password_unlock_at = ?2", wrapped,
                now));
  // The copy in memory follows only once the row is written, so a failed update leaves it with the
  // old wrap.
  account.wrapped_vault_key = std::move(wrapped);
  account.last_password_unlock_at = now;
  return {};
}

DbResult<PasswordChange> vault_change_password(Vault& vault, std::string_view old_password,
                                               std::string_view new_password,
                                               const SecretKey& secret_key) {
  const AccountRow& account = vault.account();
  QM_TRY_ASSIGN(const MasterSecret old_master,
                account_master_secret(account, old_password, secret_key));
  // Opening the wrap proves the old password and also yields the key to wrap again.
  QM_TRY_ASSIGN(const Key32 vault_key, open_local_wrap(account, old_master));
  QM_TRY_ASSIGN(const MasterSecret new_master,
                account_master_secret(account, new_password, secret_key));
  QM_TRY_ASSIGN(Bytes wrapped, wrap_under(account, new_master, vault_key));
  return PasswordChange{kdf_auth_key(old_master), kdf_auth_key(new_master), std::move(wrapped)};
}

DbResult<void> vault_store_wrapped_key(Vault& vault, const Bytes& wrapped_vault_key) {
  const std::int64_t now = vault.now();
  // One statement stores the new wrap and clears the one another device left, so the row never
  // holds the new wrap beside an outdated remote one.
  QM_TRY(db_run(vault.db(),
                "UPDATE account SET wrapped_vault_key = ?1, remote_wrapped_vault_key = NULL, "
                "last_password_unlock_at = ?2",
                wrapped_vault_key, now));
  vault.account().wrapped_vault_key = wrapped_vault_key;
  vault.account().last_password_unlock_at = now;
  return {};
}

DbResult<Key32> vault_derive_auth_key(Vault& vault, std::string_view password,
                                      const SecretKey& secret_key) {
  QM_TRY_ASSIGN(const MasterSecret master,
                account_master_secret(vault.account(), password, secret_key));
  QM_TRY(open_local_wrap(vault.account(), master));  // proves the password; the key is wiped
  return kdf_auth_key(master);
}

DbResult<RegisterMaterial> vault_register_material(Vault& vault, std::string_view password,
                                                   const SecretKey& secret_key) {
  // Deriving the auth key also proves the password, so a wrong one fails before any account data
  // is gathered.
  QM_TRY_ASSIGN(Key32 auth_key, vault_derive_auth_key(vault, password, secret_key));
  const AccountRow& a = vault.account();
  return RegisterMaterial{a.id,
                          a.salt,
                          a.wrapped_vault_key,
                          a.key_check,
                          a.wrapped_by_recovery,
                          kdf_params_to_value(a.kdf_params),
                          std::move(auth_key)};
}

// The bundle is proved in full before the path is opened: the password must open its wrap, and the
// key inside must open the key check. A wrong password or a damaged bundle therefore leaves the
// path untouched.
DbResult<Vault> vault_create_from_remote(const std::filesystem::path& path,
                                         const AccountBundle& bundle, std::string_view password,
                                         const SecretKey& secret_key, const Clock& clock) {
  auto params = kdf_params_from_json(bundle.kdf_params);
  if (!params.ok())
    return VaultError::corrupt("kdf_params");
  QM_TRY_ASSIGN(const MasterSecret master,
                kdf_master_secret(password, secret_key, bundle.salt, *params));
  auto opened = envelope_open_key(kdf_wrapping_key(master), aad_vault_key(bundle.account_id),
                                  bundle.wrapped_vault_key);
  if (!opened.ok())
    return VaultError::Kind::kBadCredentials;
  Key32 vault_key = std::move(opened).value();
  // envelope_open checks the length and version byte before authenticating.
  const auto check = envelope_open(vault_key, aad_label(aad_labels::kKeyCheck), bundle.key_check);
  // That the wrap opened shows only that the password fits it; the known text, sealed under the
  // vault key, shows that this is the key the account uses.
  if (!check.ok() || check->as_text() != kKeyCheckText)
    return VaultError::corrupt("key_check");

  QM_TRY_ASSIGN(Db db, vault_connect(path));
  QM_TRY_ASSIGN(const std::int64_t rows, account_row_count(db));
  // A file that already has an account is refused, never overwritten.
  if (rows > 0)
    return VaultError::Kind::kAlreadyExists;
  AccountRow account{
      bundle.account_id,          *params,          bundle.salt,    bundle.wrapped_vault_key,
      bundle.wrapped_by_recovery, bundle.key_check, clock.wall_ms()};
  // The row is inserted while the account is still whole; the vault then takes it over by move.
  QM_TRY(account_row_insert(db, account, bundle.email));
  Vault vault(std::move(account), vault_blob_dir(path), std::move(db));
  vault.set_clock(clock);
  QM_TRY(vault_build_index(vault, std::move(vault_key)));
  return vault;
}

}  // namespace qm::core
