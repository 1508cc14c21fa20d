#include <filesystem>
#include <system_error>

#include "qm/app/vault/vault_lifecycle_commands.h"
#include "qm/core/vault/vault_lifecycle.h"

namespace qm::app {
namespace {

// Removes the files of a vault that was created but whose Secret Key could not be kept: without
// them a retry can create the vault again, whereas a kept file would open as a vault nobody can
// ever unlock. Answers false when a file could not be removed.
bool remove_new_vault_files(const std::filesystem::path& vault_path) {
  bool removed = true;
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    std::error_code ec;
    std::filesystem::path file = vault_path;
    file += suffix;
    std::filesystem::remove(file, ec);
    removed = removed && !ec;
  }
  // The blob folder of a new vault is empty; a folder that is not is left alone.
  std::error_code ec;
  std::filesystem::remove(core::vault_blob_dir(vault_path), ec);
  return removed;
}

}  // namespace

Result<RecoveryKit, CmdError> create_vault(AppState& state, VaultServices& services,
                                           SecretString password, std::optional<std::string> email,
                                           bool with_recovery_code) {
  const bool open =
      state.with_vault_slot([](std::optional<core::Vault>& slot) { return slot.has_value(); });
  if (open)
    return cmd_error_from_core(core::VaultError::Kind::kAlreadyExists);

  std::error_code ec;
  std::filesystem::create_directories(state.vault_path().parent_path(), ec);
  if (ec)
    return CmdError::with_detail(ErrorCode::kInternal, "创建保险库文件夹失败：", ec.message());

  QM_TRY_ASSIGN_AS(core::CreatedVault fresh,
                   core::vault_create(state.vault_path(), email, password.view(),
                                      state.new_vault_kdf(), with_recovery_code, state.clock()),
                   cmd_error_from_core);

  RecoveryKit kit{core::secret_key_to_text(fresh.secret_key), std::nullopt};
  const std::string_view key_text = kit.secret_key.view();
  auto stored = services.keystore.set(
      fresh.vault.account().id, platform::keystore_entries::kSecretKey,
      {reinterpret_cast<const std::uint8_t*>(key_text.data()), key_text.size()});
  if (!stored.ok()) {
    CmdError error = cmd_error_from_keystore(stored.error());
    { core::Vault dropped = std::move(fresh.vault); }
    if (!remove_new_vault_files(state.vault_path())) {
      services.log.warn(kCommandsLogTarget, "无法删除未保存 Secret Key 的新保险库文件");
      error.message += "；新建的保险库文件未能删除，请重置本机数据后再创建";
    }
    return error;
  }

  if (fresh.recovery_code)
    kit.recovery_code = core::recovery_code_to_text(*fresh.recovery_code);
  state.install_vault(std::move(fresh.vault));
  services.notifier.notify_changed(VaultChange::kVault);
  return kit;
}

}  // namespace qm::app
