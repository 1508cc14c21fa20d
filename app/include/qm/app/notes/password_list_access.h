// app/notes/password_list_access.h — the one way the note commands reach a password list: one
// load–read or load–change–save step under the vault mutex, the change announced afterwards.
#pragma once

#include <cstdint>
#include <string_view>
#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "qm/app/command/cmd_error.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/vault_errors.h"
#include "qm/core/json/json_wipe.h"
#include "qm/core/result.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault.h"

namespace qm::app {

inline constexpr std::string_view kNotPasswordList = "这条笔记不是密码清单";
inline constexpr std::string_view kEntryGone = "账号不存在，可能已在其他设备上删除";

// The body of the note when it is a password list ("format" is the text "password_list"), the
// trash flag not consulted. Fails with the store's error as cmd_error_from_core maps it
// ("locked", "not_found", "internal"), or "bad_request" "这条笔记不是密码清单" for any other item.
Result<core::WipedJson, CmdError> load_password_list(core::Vault& vault, std::string_view note_id);

namespace detail {
template <class F, class... Args>
using note_step_value_t = typename std::invoke_result_t<F, Args...>::value_type;
}  // namespace detail

// Runs `read` (const nlohmann::json& body -> Result<T, CmdError>) on the password list under the
// vault mutex. Nothing is saved and nothing announced.
template <class Read>
auto with_password_list(AppState& state, std::string_view note_id, Read&& read)
    -> Result<detail::note_step_value_t<Read, const nlohmann::json&>, CmdError> {
  using T = detail::note_step_value_t<Read, const nlohmann::json&>;
  return state.with_vault([&](core::Vault& vault) -> Result<T, CmdError> {
    QM_TRY_ASSIGN(const core::WipedJson body, load_password_list(vault, note_id));
    return std::forward<Read>(read)(*body);
  });
}

// Runs `change` (nlohmann::json& body, std::int64_t now -> Result<T, CmdError>) on the password
// list under the vault mutex and stores the changed body as the item's new version. `now` is the
// one time every stamp of the change carries. After the mutex is released a stored change is
// announced as "items-changed". A failing change or store leaves the note as it was and
// announces nothing.
template <class Change>
auto with_password_list_mut(AppState& state, ChangeNotifier& notifier, std::string_view note_id,
                            Change&& change)
    -> Result<detail::note_step_value_t<Change, nlohmann::json&, std::int64_t>, CmdError> {
  using T = detail::note_step_value_t<Change, nlohmann::json&, std::int64_t>;
  auto outcome = state.with_vault([&](core::Vault& vault) -> Result<T, CmdError> {
    QM_TRY_ASSIGN(core::WipedJson body, load_password_list(vault, note_id));
    QM_TRY_ASSIGN(T value, std::forward<Change>(change)(*body, vault.now()));
    QM_TRY_AS(core::vault_update_item(vault, note_id, *body), cmd_error_from_core);
    return value;
  });
  if (outcome.ok())
    notifier.notify_changed(VaultChange::kItems);
  return outcome;
}

}  // namespace qm::app
