/*
 * Creates and updates items from the JSON a view sends. Both commands move the body into a holder
 * that wipes it, complete and validate it, write it to the vault and announce the change once the
 * write has succeeded. Creation prepares the body before entering the vault, while an update has
 * to do so inside, because it depends on the stored item.
 */
#include "qm/app/items/item_edit_commands.h"

#include "qm/app/items/api_key_provider_lookup.h"
#include "qm/app/items/item_rules.h"
#include "qm/app/items/secret_members.h"
#include "qm/app/items/ssh_item_body.h"
#include "qm/app/state/vault_errors.h"
#include "qm/core/json/json_wipe.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

// A null result is fine for the callers: apikey_fill_provider then leaves the body alone.
const ApiKeyProviderLookup* provider_lookup(const VaultServices& services) {
  return services.states.find<ApiKeyProviderLookup>();
}

}  // namespace

Result<ItemSummary, CmdError> create_item(AppState& state, VaultServices& services,
                                          std::string item_type, nlohmann::json data) {
  // The body holds the secrets the view typed; wiped however this returns.
  core::WipedJson body(std::move(data));
  QM_TRY_ASSIGN(const core::ItemType type, item_type_from_arg(item_type));
  QM_TRY(validate_item_data(type, *body));
  apikey_fill_provider(type, *body, provider_lookup(services));
  // There is no stored item yet, so null stands in for it: the key text is parsed as a new key,
  // and both agent flags become true unless the body sets them.
  if (type == core::ItemType::kSshKey) {
    QM_TRY(ssh_item_prepare(nullptr, *body));
  }
  QM_TRY_ASSIGN(ItemSummary summary, state.with_vault([&](core::Vault& vault) {
    return core::vault_create_item(vault, type, *body);
  }));
  services.notifier.notify_changed(VaultChange::kItems);
  return summary;
}

Result<ItemSummary, CmdError> update_item(AppState& state, VaultServices& services, std::string id,
                                          nlohmann::json data) {
  core::WipedJson body(std::move(data));
  const ApiKeyProviderLookup* lookup = provider_lookup(services);
  // Loading, merging and writing share one with_vault call, so the stored body merged from is the
  // one being replaced.
  QM_TRY_ASSIGN(ItemSummary summary,
                state.with_vault([&](core::Vault& vault) -> Result<ItemSummary, CmdError> {
                  QM_TRY_ASSIGN_AS(core::Item stored, core::vault_get_item(vault, id),
                                   cmd_error_from_core);
                  // Must come before the merge, which assigns members by name; on an array that
                  // would throw.
                  if (!body->is_object())
                    return CmdError{ErrorCode::kBadRequest, std::string(kDataNotObject)};
                  const core::ItemType type = stored.type;
                  // The merge runs first because the view was given no secret members:
                  // ssh_item_prepare would otherwise refuse an SSH key whose text was left
                  // untouched.
                  merge_update_body(type, stored.body, *body);
                  if (type == core::ItemType::kSshKey) {
                    QM_TRY(ssh_item_prepare(stored.body, *body));
                  }
                  // Validation sees the merged body, so a name sent as null, which the merge
                  // drops, is refused as empty instead of being stored without one.
                  QM_TRY(validate_item_data(type, *body));
                  apikey_fill_provider(type, *body, lookup);
                  QM_TRY_ASSIGN_AS(ItemSummary written, core::vault_update_item(vault, id, *body),
                                   cmd_error_from_core);
                  return written;
                }));
  services.notifier.notify_changed(VaultChange::kItems);
  return summary;
}

}  // namespace qm::app
