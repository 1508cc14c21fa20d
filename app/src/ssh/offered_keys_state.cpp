// The offered keys and private keys read through the application state's locks.
#include "qm/app/ssh/offered_keys.h"
#include "qm/app/state/app_state.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {

Result<OfferedKeys, CmdError> with_vault_ssh_offered_keys(
    AppState& state, const std::optional<std::string>& selection) {
  return state.with_vault(
      [&](core::Vault& vault) { return vault_ssh_offered_keys(vault, selection); });
}

Result<OfferedKeys, CmdError> ssh_offered_keys(AppState& state) {
  // The settings mutex is released before the vault mutex is taken.
  const std::optional<std::string> selection =
      state.read_settings([](const Settings& s) { return s.ssh_key_group; });
  return with_vault_ssh_offered_keys(state, selection);
}

Result<SecretString, CmdError> with_vault_ssh_private_key(AppState& state, const std::string& id) {
  return state.with_vault(
      [&](core::Vault& vault) { return core::vault_get_item_field(vault, id, "private_key"); });
}

}  // namespace qm::app
