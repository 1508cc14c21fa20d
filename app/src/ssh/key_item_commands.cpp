/*
 * Handles three commands on SSH keys: copying an item's public key, changing one of its two agent
 * switches and opening a hosting site's page for adding a key. The first two reach the vault
 * through a callback given to the application state, so an error from a vault call becomes the
 * command's own error. The clipboard write and the change notices come after that callback has
 * returned.
 */
#include "qm/app/ssh/key_item_commands.h"

#include <array>
#include <utility>

#include "qm/app/events/events.h"
#include "qm/core/vault/item_store.h"
#include "qm/platform/openers.h"

namespace qm::app {
namespace {

// The hosting sites' pages for adding an SSH key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kSshKeyPages = {{
    {"github", "https://github.com/settings/ssh/new"},
    {"gitlab", "https://gitlab.com/-/user_settings/ssh_keys"},
    {"gitee", "https://gitee.com/profile/sshkeys"},
}};

}  // namespace

Result<Nothing, CmdError> ssh_copy_public(AppState& state, SshServices& ssh, std::string id) {
  QM_TRY_ASSIGN(const std::string line,
                state.with_vault([&](core::Vault& vault) -> core::DbResult<std::string> {
                  QM_TRY_ASSIGN(const core::Item item, core::vault_get_item(vault, id));
                  const auto it =
                      item.body.is_object() ? item.body.find("public_key") : item.body.end();
                  // A body that is not an object, a missing field and a value that is not a string
                  // all give an empty string, which the check after the callback reports as
                  // kNotFound, just like a stored key that is empty.
                  if (!item.body.is_object() || it == item.body.end() || !it->is_string())
                    return std::string();
                  return it->get<std::string>();
                }));
  if (line.empty())
    return CmdError{ErrorCode::kNotFound, "没有公钥"};
  if (auto copied = ssh.clipboard.write_text(line, platform::ClipboardContent::kPlain);
      !copied.ok())
    return CmdError::with_detail(ErrorCode::kClipboard, "写入剪贴板失败：", copied.error().text);
  return Nothing{};
}

Result<Nothing, CmdError> ssh_set_flag(AppState& state, SshServices& ssh, std::string id,
                                       std::string flag, bool value) {
  // The flag is used below as a key of the item's body, so only these two names may pass.
  // Otherwise a call could replace another field, such as public_key, with a boolean.
  if (flag != "agent_enabled" && flag != "require_confirm")
    return CmdError{ErrorCode::kBadRequest, "未知开关"};
  QM_TRY(state.with_vault([&](core::Vault& vault) -> core::DbResult<void> {
    QM_TRY_ASSIGN(core::Item item, core::vault_get_item(vault, id));
    if (item.type != core::ItemType::kSshKey)
      return core::VaultError(core::VaultError::Kind::kItemNotFound);
    if (item.body.is_object())
      item.body[flag] = value;
    QM_TRY(core::vault_update_item(vault, id, item.body));
    return {};
  }));
  // Both notices are reached only after the update succeeded, because QM_TRY returns early on an
  // error.
  ssh.notifier.notify_changed(VaultChange::kItems);
  emit_change(ssh.events, ChangeEvent::kAgentChanged);
  return Nothing{};
}

Result<Nothing, CmdError> ssh_open_site(SshServices& ssh, std::string site) {
  for (const auto& [key, page] : kSshKeyPages) {
    if (key != site)
      continue;
    if (auto opened = platform::open_link(ssh.spawner, page); !opened.ok())
      return CmdError{ErrorCode::kOpen, opened.error().message()};
    return Nothing{};
  }
  return CmdError{ErrorCode::kBadRequest, "未知网站"};
}

}  // namespace qm::app
