// app/vault/vault_lifecycle_commands.h — the commands that report, create, unlock and lock
// the vault, and switch biometric unlock. All but `vault_lock` run on the blocking pool.
#pragma once

#include <optional>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/records/vault_records.h"
#include "qm/app/state/app_state.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::app {

// The vault's state as every window sees it. With no vault: password_required true, all else
// false, no store or biometric query. A credential-store failure is logged and reported as
// secret_key_on_device false, so the unlock view still appears and asks for the typed key.
Result<VaultStatus, CmdError> vault_status(AppState& state, VaultServices& services);

// Creates the vault of the data directory, unlocked, keeps its Secret Key as "secret-key" and
// answers the recovery kit; announces "vault-changed". already_exists while a vault is open or
// the file holds an account; internal when the folder cannot be made or the store fails. When
// the Secret Key cannot be stored the new vault files are removed again (so the user can
// retry) and the answer is the keystore error.
Result<RecoveryKit, CmdError> create_vault(AppState& state, VaultServices& services,
                                           SecretString password, std::optional<std::string> email,
                                           bool with_recovery_code);

// Unlocks with the master password and the typed or stored Secret Key; a typed one (any
// non-null text) is stored afterwards. Announces "vault-changed", then starts the pending
// biometric re-enrolment when the settings ask for one. A failure to store the typed key is
// answered after the announcement, with the vault left unlocked.
Result<Nothing, CmdError> unlock_with_password(AppState& state, VaultServices& services,
                                               SecretString password,
                                               std::optional<SecretString> secret_key);

// Unlocks with the Vault Key kept under "biometric-vault-key" after the platform's biometric
// check. password_required when 14 days have passed since the last master-password unlock,
// biometric_not_enabled without the entry, the biometric layer's errors, biometric_failed when
// the kept copy does not open. Announces "vault-changed".
Result<Nothing, CmdError> unlock_with_biometric(AppState& state, VaultServices& services);

// Switches biometric unlock on (enrols, keeps the sealed Vault Key; locked while locked,
// unsupported without support) or off (removes both); saves the switch in the settings and
// announces "vault-changed".
Result<Nothing, CmdError> set_biometric(AppState& state, VaultServices& services, bool enabled);

// Locks the vault now through the notifier's lock routine; never fails.
Nothing vault_lock(VaultServices& services);

// Completes a biometric enrolment left pending; runs detached on the blocking pool after a
// password unlock, reports only to the log and, on success, sends "vault-changed" alone.
void biometric_reenrol(AppState& state, VaultServices& services);

}  // namespace qm::app
