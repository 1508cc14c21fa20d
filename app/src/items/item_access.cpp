/*
 * Loads or updates a single item by running one store call inside with_vault, with failures given
 * as CmdError. The version that takes a string owns the id and forwards to the one that takes a
 * view; that view must stay valid until the call returns.
 */
#include "qm/app/items/item_access.h"

#include "qm/core/vault/item_store.h"

namespace qm::app {

Result<core::Item, CmdError> with_vault_get_item(AppState& state, std::string id) {
  return with_vault_load_item(state, id);
}

Result<core::Item, CmdError> with_vault_load_item(AppState& state, std::string_view id) {
  return state.with_vault([&](core::Vault& vault) { return core::vault_get_item(vault, id); });
}

Result<core::ItemSummary, CmdError> with_vault_update_item_data(AppState& state,
                                                                std::string_view id,
                                                                const nlohmann::json& body) {
  return state.with_vault(
      [&](core::Vault& vault) { return core::vault_update_item(vault, id, body); });
}

}  // namespace qm::app
