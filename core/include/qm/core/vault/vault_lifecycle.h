// core/vault/vault_lifecycle.h — creating a local vault, unlocking it by master password and
// Secret Key or by a Vault Key obtained elsewhere, locking it, and the installation id.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/crypto/kdf_params.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/crypto/recovery.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/vault/vault.h"

namespace qm::core {

// The fixed text sealed under the Vault Key as the account's key check; a device that logs in to
// an existing account compares it exactly, so it never changes.
inline constexpr std::string_view kKeyCheckText = "qm-key-check-v1";
static_assert(kKeyCheckText.size() == 15);

// A new vault, unlocked, with the secrets the user must keep (wiped when released).
struct CreatedVault {
  Vault vault;
  SecretKey secret_key;
  std::optional<RecoveryCode> recovery_code;
};

// Creates the vault at the path: migrates the file (creating it when missing), refuses with
// AlreadyExists when an account row exists, draws salt, Secret Key and Vault Key, wraps the key
// under the password (and a new recovery code when asked), seals the key check and inserts the
// account row; returns the vault unlocked. Nothing is written to the account table before that
// single INSERT, so a failure leaves no account row (the migrated file may remain). Fails with
// AlreadyExists, Crypto (RandomUnavailable, InvalidKdfParams) or Database. The vault reads
// the given clock, which must outlive it.
DbResult<CreatedVault> vault_create(const std::filesystem::path& path,
                                    std::optional<std::string_view> email,
                                    std::string_view master_password, const KdfParams& params,
                                    bool with_recovery_code, const Clock& clock = system_clock());

// Unlocks by master password and Secret Key: the stored wrap, else the wrap another device left
// after a password change. A remote wrap that opens is adopted as the local wrap only when its key
// also opens the key check. Records the time of the unlock. Fails with BadCredentials (the vault
// stays locked and the unlock time unchanged), Crypto (InvalidKdfParams), Database, or the error
// of the index build.
DbResult<void> vault_unlock_with_password(Vault& vault, std::string_view master_password,
                                          const SecretKey& secret_key);

// Unlocks with a Vault Key from elsewhere (the biometric store, an account switch) when it opens
// the key check; else BadCredentials and the key is wiped. The unlock time is not touched.
DbResult<void> vault_unlock_with_key(Vault& vault, Key32 vault_key);

// Wipes the Vault Key and drops the index; nothing when already locked.
void vault_lock(Vault& vault);

// This installation's id, made (UUIDv7) and stored on first use; works while locked. Fails with
// Database (an empty account table included).
DbResult<std::string> vault_install_id(Vault& vault);

// True when the envelope opens under the key as the key check (its text is not compared).
bool key_check_opens(const Key32& vault_key, ByteView key_check);

}  // namespace qm::core
