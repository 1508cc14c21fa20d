/*
 * Answers read-only queries on the vault: summaries by type, the trash, a search, and one item in
 * full. The lists consist of summaries, while get_item loads a body and passes it through
 * item_view_of, which takes the secret members out before the result is returned.
 */
#include "qm/app/items/item_query_commands.h"

#include "qm/app/items/item_access.h"
#include "qm/app/items/item_rules.h"
#include "qm/app/items/secret_members.h"
#include "qm/core/vault/item_index.h"

namespace qm::app {

Result<SummaryList, CmdError> list_items(AppState& state, std::optional<std::string> item_type) {
  std::optional<core::ItemType> type;
  // With no type given, the filter stays empty. An unknown type text is refused here, before the
  // vault is used, rather than being treated as no filter.
  if (item_type) {
    QM_TRY_ASSIGN(type, item_type_from_arg(*item_type));
  }
  return state.with_vault(
      [&](core::Vault& vault) { return core::vault_list_summaries(vault, type); });
}

Result<SummaryList, CmdError> list_trash(AppState& state) {
  return state.with_vault([](core::Vault& vault) { return core::vault_list_trash(vault); });
}

Result<SummaryList, CmdError> search_items(AppState& state, std::string query) {
  return state.with_vault([&](core::Vault& vault) { return core::vault_search(vault, query); });
}

Result<ItemView, CmdError> get_item(AppState& state, std::string id) {
  QM_TRY_ASSIGN(const core::Item item, with_vault_get_item(state, std::move(id)));
  // The mutex is released: the secret members are removed outside it.
  return item_view_of(item);
}

}  // namespace qm::app
