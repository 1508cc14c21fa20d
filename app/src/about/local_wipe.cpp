/*
 * Removes an account's data from this device: vault files first, then keystore entries, settings
 * and the state held by the hubs. A vault file that cannot be deleted ends the wipe before the
 * later stages start. After that point nothing stops the sequence, and the first failure is kept
 * as the answer while the rest is still attempted.
 */
#include "qm/app/about/local_wipe.h"

#include <filesystem>
#include <system_error>

#include "qm/app/settings/settings_commands.h"
#include "qm/core/vault/vault.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

void warn(AboutServices& about, std::string_view text) {
  about.log.warn(kTargetAbout, text);
}

// Removes one file; a missing file is no failure.
std::optional<std::string> remove_file(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory)
    return ec.message();
  return std::nullopt;
}

}  // namespace

Result<void, CmdError> wipe_vault_files(AppState& state, shell::LogSink& log) {
  const fs::path vault_path = state.vault_path();
  // Working inside the slot callback keeps closing, deleting and a possible reopening together as
  // one step on the vault slot.
  return state.with_vault_slot([&](std::optional<core::Vault>& slot) -> Result<void, CmdError> {
    slot.reset();  // closes the database connection before its files go
    // The blob folder is derived from the vault's path and is skipped for a bare file name. A
    // failure to remove it is logged and does not end the wipe.
    if (vault_path.has_parent_path()) {
      const fs::path blobs = core::vault_blob_dir(vault_path);
      std::error_code ec;
      fs::remove_all(blobs, ec);
      if (ec && ec != std::errc::no_such_file_or_directory)
        log.warn(kTargetAbout, "清除本机数据：删除 " + blobs.string() + " 失败：" + ec.message());
    }
    // SQLite keeps its write-ahead log and shared memory beside the database, so "v.db" also means
    // "v.db-wal" and "v.db-shm". Files that do not exist pass as removed.
    for (const char* suffix : {"", "-wal", "-shm"}) {
      fs::path file = vault_path;
      file += suffix;
      if (auto error = remove_file(file)) {
        // The device must stay usable: whatever could not be removed is opened again.
        if (auto reopened = core::vault_open(vault_path); reopened.ok())
          slot.emplace(std::move(reopened).value());
        return fail(CmdError{ErrorCode::kInternal, "无法删除 " + file.string() + "：" + *error});
      }
    }
    return {};
  });
}

// Tries each entry even after a failure and returns the names of those still present, so an empty
// list means success.
std::vector<std::string> wipe_keystore_entries(AboutServices& about, std::string_view account_id) {
  namespace entries = platform::keystore_entries;
  std::vector<std::string> remaining;
  for (std::string_view entry :
       {entries::kSecretKey, entries::kDeviceToken, entries::kBiometricVaultKey}) {
    auto removed = about.keystore.remove(account_id, entry);
    if (!removed.ok()) {
      warn(about, "清除本机数据：删除钥匙串条目 " + std::string(entry) + " 失败：" +
                      removed.error().message());
      remaining.emplace_back(entry);
    }
  }
  about.biometric.hello_delete(account_id);
  return remaining;
}

Result<void, CmdError> local_wipe(AppState& state, ChangeNotifier& notifier, AboutServices& about,
                                  std::string_view account_id) {
  QM_TRY(wipe_vault_files(state, about.log));

  // From here on every step is tried; the first failure is the answer.
  std::optional<CmdError> first_error;
  const std::vector<std::string> remaining = wipe_keystore_entries(about, account_id);
  if (!remaining.empty()) {
    std::string names;
    for (const auto& n : remaining)
      names += (names.empty() ? "" : "、") + n;
    first_error = CmdError{ErrorCode::kInternal, "清除本机数据：钥匙串条目未能删除：" + names};
  }

  // A settings failure is logged in any case, but becomes the answer only if the keystore stage
  // left no error.
  if (auto saved = settings_forget_vault_refs(state); !saved.ok()) {
    warn(about, "清除本机数据：重置账号相关的设置失败：" + saved.error().message);
    if (!first_error)
      first_error = saved.error();
  }

  const WipeSteps& steps = about.wipe;
  for (const auto* step : {&steps.remove_ssh_key_files, &steps.files_reset, &steps.repo_hub_reset,
                           &steps.secret_hub_reset, &steps.quota_hub_reset, &steps.agent_reset,
                           &steps.restart_realtime, &steps.webapp_clear_data}) {
    // A step may be an empty std::function, and calling one would throw, so unset steps are
    // skipped.
    if (*step)
      (*step)();
  }

  // Listeners are told even when a later stage failed, because the vault itself is already gone.
  notifier.notify_changed(VaultChange::kVault);
  if (first_error)
    return fail(std::move(*first_error));
  return {};
}

}  // namespace qm::app
