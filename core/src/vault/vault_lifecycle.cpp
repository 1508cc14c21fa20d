/*
 * Creates a vault database, unlocks it by password or by key, locks it again and gives out its
 * install id. A random Vault Key is sealed under a wrapping key derived from the master password,
 * the secret key and the salt; creation and both unlock paths end in vault_build_index, which
 * takes the key by move. The key check, a fixed text sealed under the Vault Key, lets an offered
 * key be tested without touching any item. On unlock, the account row is updated in the database
 * first and in memory after.
 */
#include "qm/core/vault/vault_lifecycle.h"

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/kdf.h"
#include "qm/core/crypto/random.h"
#include "qm/core/util/uuid.h"
#include "qm/core/vault/account_row.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/schema.h"
#include "remote_wrap.h"

namespace qm::core {
namespace {

constexpr std::size_t kSaltSize = 16;

DbResult<Bytes> random_bytes(std::size_t size) {
  Bytes out(size);
  QM_TRY(random_fill(out));
  return out;
}

template <class Secret>
DbResult<Secret> random_fixed() {
  Secret secret;
  QM_TRY(random_fill(secret.span()));
  return secret;
}

}  // namespace

// The result is whether the envelope opens at all: the text inside is not compared, and an error
// of any kind counts as a wrong key.
bool key_check_opens(const Key32& vault_key, ByteView key_check) {
  return envelope_open(vault_key, aad_label(aad_labels::kKeyCheck), key_check).ok();
}

DbResult<CreatedVault> vault_create(const std::filesystem::path& path,
                                    std::optional<std::string_view> email,
                                    std::string_view master_password, const KdfParams& params,
                                    bool with_recovery_code, const Clock& clock) {
  QM_TRY_ASSIGN(Db db, vault_connect(path));
  // vault_connect has already opened and migrated the database by now, so the row count, not the
  // file's presence, decides whether a vault exists here.
  QM_TRY_ASSIGN(const std::int64_t rows, account_row_count(db));
  if (rows > 0)
    return VaultError::Kind::kAlreadyExists;

  AccountRow account;
  // The id and the salt come before any sealing: the id is bound into the wrapped key as
  // associated data, and the salt feeds the key derivation.
  QM_TRY_ASSIGN(account.id, uuid_v7(clock.wall_ms()));
  QM_TRY_ASSIGN(account.salt, random_bytes(kSaltSize));
  QM_TRY_ASSIGN(SecretKey secret_key, random_fixed<SecretKey>());
  QM_TRY_ASSIGN(Key32 vault_key, random_key32());

  {
    // The inner block ends the life of the master secret and the wrapping key as soon as the Vault
    // Key is wrapped.
    QM_TRY_ASSIGN(const MasterSecret master,
                  kdf_master_secret(master_password, secret_key, account.salt, params));
    const Key32 wrapping_key = kdf_wrapping_key(master);
    QM_TRY_ASSIGN(account.wrapped_vault_key,
                  envelope_seal(wrapping_key, aad_vault_key(account.id), vault_key.view()));
  }
  std::optional<RecoveryCode> recovery_code;
  if (with_recovery_code) {
    QM_TRY_ASSIGN(RecoveryCode code, random_fixed<RecoveryCode>());
    QM_TRY_ASSIGN(account.wrapped_by_recovery,
                  recovery_wrap(account.salt, account.id, vault_key, code));
    recovery_code = std::move(code);
  }
  QM_TRY_ASSIGN(account.key_check, envelope_seal(vault_key, aad_label(aad_labels::kKeyCheck),
                                                 as_bytes(kKeyCheckText)));
  account.kdf_params = params;
  account.last_password_unlock_at = clock.wall_ms();
  // Must come before account and db are moved into the Vault below.
  QM_TRY(account_row_insert(db, account, email));

  Vault vault(std::move(account), vault_blob_dir(path), std::move(db));
  vault.set_clock(clock);
  QM_TRY(vault_build_index(vault, std::move(vault_key)));
  return CreatedVault{std::move(vault), std::move(secret_key), std::move(recovery_code)};
}

// Tries the local wrap first and the remote one only if that fails, so a password that fits just
// the remote wrap still unlocks.
DbResult<void> vault_unlock_with_password(Vault& vault, std::string_view master_password,
                                          const SecretKey& secret_key) {
  AccountRow& account = vault.account();
  QM_TRY_ASSIGN(const MasterSecret master,
                account_master_secret(account, master_password, secret_key));
  const Key32 wrapping_key = kdf_wrapping_key(master);
  const Bytes aad = aad_vault_key(account.id);

  auto opened = envelope_open_key(wrapping_key, aad, account.wrapped_vault_key);
  if (!opened.ok()) {
    QM_TRY_ASSIGN(const std::optional<Bytes> remote, read_remote_wrap(vault.db()));
    if (!remote)
      return VaultError::Kind::kBadCredentials;
    opened = envelope_open_key(wrapping_key, aad, *remote);
    // A remote wrap of another key (a mix-up at the server) must not replace the only local wrap
    // that works: it is adopted only when its key proves itself against the key check.
    if (!opened.ok() || !key_check_opens(*opened, account.key_check))
      return VaultError::Kind::kBadCredentials;
    // One statement swaps the local wrap and clears the remote one, so the two columns change
    // together or not at all.
    QM_TRY(db_run(vault.db(),
                  "UPDATE account SET wrapped_vault_key = ?1, remote_wrapped_vault_key = NULL",
                  *remote));
    account.wrapped_vault_key = *remote;
  }

  const std::int64_t now = vault.now();
  QM_TRY(db_run(vault.db(), "UPDATE account SET last_password_unlock_at = ?1", now));
  account.last_password_unlock_at = now;
  return vault_build_index(vault, std::move(*opened));
}

// Leaves last_password_unlock_at alone, since no password was given.
DbResult<void> vault_unlock_with_key(Vault& vault, Key32 vault_key) {
  if (!key_check_opens(vault_key, vault.account().key_check))
    return VaultError::Kind::kBadCredentials;  // the offered key is wiped as it goes out of scope
  return vault_build_index(vault, std::move(vault_key));
}

void vault_lock(Vault& vault) {
  // Releasing the state wipes the key (Key32 zeroes itself) and frees the summaries.
  vault.unlocked().reset();
}

// The first call creates and stores the id, and later calls return the stored one. It needs no
// Vault Key, so it also works on a locked vault.
DbResult<std::string> vault_install_id(Vault& vault) {
  QM_TRY_ASSIGN(Statement stmt, vault.db().prepare("SELECT install_id FROM account"));
  QM_TRY_ASSIGN(const bool row, stmt.step());
  if (!row)
    return VaultError::database("the account table is empty");
  QM_TRY_ASSIGN(std::optional<std::string> stored, stmt.optional_text(0));
  if (stored)
    return std::move(*stored);
  QM_TRY_ASSIGN(std::string id, uuid_v7(vault.now()));
  QM_TRY(db_run(vault.db(), "UPDATE account SET install_id = ?1", id));
  return id;
}

}  // namespace qm::core
