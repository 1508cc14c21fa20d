/*
 * Fetches one field of an item, either to return its text or to put it on the clipboard. Both
 * commands read through field_text and keep the text in a SecretString; copying reports only
 * success or failure, so the text does not go back to the caller.
 */
#include "qm/app/items/item_field_commands.h"

#include <chrono>
#include <cstdint>

#include "qm/core/vault/item_store.h"

namespace qm::app {
namespace {

Result<SecretString, CmdError> field_text(AppState& state, const std::string& id,
                                          const std::string& field) {
  return state.with_vault(
      [&](core::Vault& vault) { return core::vault_get_item_field(vault, id, field); });
}

}  // namespace

Result<SecretString, CmdError> reveal_field(AppState& state, std::string id, std::string field) {
  return field_text(state, id, field);
}

Result<Nothing, CmdError> copy_field(AppState& state, VaultServices& services, std::string id,
                                     std::string field) {
  // The delay is handed on as it stands, zero included; its meaning is left to the clipboard
  // service.
  const std::uint32_t clear_secs =
      state.read_settings([](const Settings& s) { return s.clipboard_clear_secs; });
  QM_TRY_ASSIGN(SecretString text, field_text(state, id, field));
  auto copied = services.clipboard.copy_secret(std::move(text), std::chrono::seconds(clear_secs));
  // The clipboard's own error text is kept as the detail behind the general message.
  if (!copied.ok())
    return CmdError::with_detail(ErrorCode::kClipboard, "写入剪贴板失败：", copied.error().text);
  return Nothing{};
}

}  // namespace qm::app
