// app/ssh/offered_keys.h — the vault's SSH keys offered to SSH clients under the selected key
// group, and the private key of one of them. The one list that the agent, its key cache, the
// key-file mode and the agent information work from; rebuilt from the vault on every call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/vault.h"
#include "qm/ssh/offered_keys.h"

namespace qm::app {

class AppState;

// The offered keys in order, and the selected key group (none when no valid group is selected).
struct OfferedKeys {
  std::vector<ssh::OfferedKey> keys;
  std::optional<ssh::GroupView> group;
};

// One record per ssh_key item in the vault's listing order (newest first) whose stored
// "public_key" parses; nothing filtered yet, all with from_group false. A group id is kept only
// when it names one of key_groups. The first item that cannot be read fails the whole list
// with its error; Locked while locked.
core::DbResult<std::vector<ssh::OfferedKey>> ssh_keys_from_items(
    core::Vault& vault, const std::vector<ssh::GroupView>& key_groups);

// The offered keys under the selection, read from an open vault (the body of
// with_vault_ssh_offered_keys): the key groups, the records, the selection check and the order.
core::DbResult<OfferedKeys> vault_ssh_offered_keys(core::Vault& vault,
                                                   const std::optional<std::string>& selection);

// vault_ssh_offered_keys under the vault mutex. No vault gives not_initialized, a locked vault
// locked, an unreadable key item that item's error.
Result<OfferedKeys, CmdError> with_vault_ssh_offered_keys(
    AppState& state, const std::optional<std::string>& selection);

// The offered keys under the selection stored in the settings ("ssh_key_group"), read under
// the settings mutex and released before the vault mutex is taken.
Result<OfferedKeys, CmdError> ssh_offered_keys(AppState& state);

// The decrypted OpenSSH private-key text of the item ("private_key" of its body), read under the
// vault mutex. No vault gives not_initialized, a locked vault locked, a missing item or field
// not_found.
Result<SecretString, CmdError> with_vault_ssh_private_key(AppState& state, const std::string& id);

// One entry of the SSH key index: the stored fingerprint (empty when missing or not a text) and
// the item's title.
struct SshKeyIndexEntry {
  std::string fingerprint;
  std::string name;
};

// The index of the vault's SSH keys in listing order, against which an imported, generated or
// scanned key is checked for being in the vault already. Every item is read in full; the first
// that cannot be read fails the whole index.
core::DbResult<std::vector<SshKeyIndexEntry>> ssh_key_index(core::Vault& vault);

}  // namespace qm::app
