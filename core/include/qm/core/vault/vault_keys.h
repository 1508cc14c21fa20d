// core/vault/vault_keys.h — every operation that re-wraps the Vault Key or proves the master
// password to the account server: recovery, the two-phase password change, the server
// authentication key, registration material and creating the local vault from the account the
// server returns. None needs the vault unlocked: each proves what it needs from the account row.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/crypto/key32.h"
#include "qm/core/crypto/recovery.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/sync/remote_records.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// A computed password change; nothing of it is stored yet.
struct PasswordChange {
  Key32 old_auth_key;
  Key32 new_auth_key;
  Bytes wrapped_vault_key;  // the Vault Key under the new password's wrapping key
};

// What registering the local vault with the account server sends.
struct RegisterMaterial {
  std::string account_id;
  Bytes salt;
  Bytes wrapped_vault_key;
  Bytes key_check;
  std::optional<Bytes> wrapped_by_recovery;
  nlohmann::json kdf_params;  // the value form
  Key32 auth_key;
};

// Opens the recovery wrap with the code, wraps the Vault Key under the new password and unlocks.
// BadRecoveryCode when no recovery wrap is stored (before any derivation) or the code does not
// open it; the recovery wrap itself stays as it is.
DbResult<void> vault_recover(Vault& vault, const RecoveryCode& code, const SecretKey& secret_key,
                             std::string_view new_password);

// Wraps the given Vault Key under the new password and stores it with the time as the last
// password unlock; the remote wrap stays. On failure the handle keeps its previous values.
DbResult<void> vault_rewrap_with_password(Vault& vault, const Key32& vault_key,
                                          const SecretKey& secret_key,
                                          std::string_view new_password);

// Proves the old password against the stored local wrap (never the remote one) and computes the
// new wrap and both authentication keys. Writes nothing. BadCredentials for a wrong old password.
DbResult<PasswordChange> vault_change_password(Vault& vault, std::string_view old_password,
                                               std::string_view new_password,
                                               const SecretKey& secret_key);

// Makes a computed wrap the stored one, clears the remote wrap and records the time.
DbResult<void> vault_store_wrapped_key(Vault& vault, const Bytes& wrapped_vault_key);

// The server authentication key of the password, after proving it against the local wrap
// (BadCredentials otherwise, even when the remote wrap would open).
DbResult<Key32> vault_derive_auth_key(Vault& vault, std::string_view password,
                                      const SecretKey& secret_key);

// The registration body's key material: the authentication key and copies of the account row.
DbResult<RegisterMaterial> vault_register_material(Vault& vault, std::string_view password,
                                                   const SecretKey& secret_key);

// Creates the local vault of an account fetched from the server. Everything is verified before
// the file is touched: kdf_params read (Corrupt "kdf_params"), the wrap opens (BadCredentials),
// the key check holds exactly the check text (Corrupt "key_check"). Then AlreadyExists when the
// file has an account row. Returns the vault unlocked, reading the given clock, which must
// outlive it.
DbResult<Vault> vault_create_from_remote(const std::filesystem::path& path,
                                         const AccountBundle& bundle, std::string_view password,
                                         const SecretKey& secret_key,
                                         const Clock& clock = system_clock());

}  // namespace qm::core
