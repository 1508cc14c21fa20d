/*
 * Deletes, restores or purges an item by id, each by passing the matching store function to one
 * shared helper. The helper runs it inside with_vault and sends the notification only if it
 * succeeded.
 */
#include "qm/app/items/item_trash_commands.h"

#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

// The call must accept a vault and an id. No item type is checked here, unlike in group_delete,
// which refuses an id that is not a group.
template <class StoreCall>
Result<Nothing, CmdError> change_and_announce(AppState& state, VaultServices& services,
                                              const std::string& id, StoreCall call) {
  QM_TRY(state.with_vault([&](core::Vault& vault) { return call(vault, id); }));
  services.notifier.notify_changed(VaultChange::kItems);
  return Nothing{};
}

}  // namespace

Result<Nothing, CmdError> delete_item(AppState& state, VaultServices& services, std::string id) {
  return change_and_announce(state, services, id, &core::vault_delete_item);
}

Result<Nothing, CmdError> restore_item(AppState& state, VaultServices& services, std::string id) {
  return change_and_announce(state, services, id, &core::vault_restore_item);
}

Result<Nothing, CmdError> purge_item(AppState& state, VaultServices& services, std::string id) {
  return change_and_announce(state, services, id, &core::vault_purge_item);
}

}  // namespace qm::app
