#include "qm/app/sync/login_new_device.h"
#include "keystore_text.h"

#include <filesystem>
#include <system_error>

#include "qm/app/hubs/sync_signals.h"
#include "qm/app/state/vault_errors.h"
#include "qm/app/sync/device_info.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

bool vault_open(AppState& state) {
  return state.with_vault_slot([](std::optional<core::Vault>& slot) { return slot.has_value(); });
}

// Anything at the path counts, also an entry that cannot be examined: it is never replaced
// here. A missing folder on the way, or a file where a folder should be, means nothing is there.
bool something_at(const fs::path& path) {
  std::error_code ec;
  const fs::file_status status = fs::symlink_status(path, ec);
  if (ec)
    return ec != std::errc::no_such_file_or_directory && ec != std::errc::not_a_directory;
  return status.type() != fs::file_type::not_found;
}

// The database this call created, with the companions SQLite may have left beside it: a stale
// "-wal" next to a later database of the same name could corrupt it. Failures are ignored.
void remove_created_database(const fs::path& vault_path) {
  for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
    fs::path file = vault_path;
    file += suffix;
    std::error_code ec;
    fs::remove(file, ec);
  }
}

}  // namespace

Result<Nothing, CmdError> sync_login_new_device(AppState& state, VaultServices& services,
                                                const SyncEndpoint& endpoint, std::string email,
                                                SecretString password, SecretString secret_key) {
  const fs::path vault_path = state.vault_path();
  if (vault_open(state) || something_at(vault_path))
    return CmdError{ErrorCode::kAlreadyExists, std::string(kDeviceHasVaultText)};

  auto parsed = core::secret_key_from_text(secret_key.view());
  if (!parsed.ok())
    return CmdError{ErrorCode::kSecretKeyFormat, parsed.error().message()};
  const core::SecretKey key = std::move(parsed).value();

  if (vault_path.has_parent_path()) {
    std::error_code ec;
    fs::create_directories(vault_path.parent_path(), ec);
    if (ec)
      return CmdError::with_detail(ErrorCode::kInternal, "创建保险库文件夹失败：", ec.message());
  }

  auto client = core::sync::SyncClient::make(endpoint.server_url, endpoint.options);
  if (!client.ok())
    return sync_command_error(client.error());
  auto login = core::sync::login_account(*client, vault_path, email, password.view(), key,
                                         this_device_info());
  if (!login.ok()) {
    remove_created_database(vault_path);
    return sync_command_error(login.error());
  }
  auto [vault, session] = std::move(login).value();
  const std::string account_id = vault.account().id;

  auto kept =
      keep_text_in_keystore(services.keystore, account_id, platform::keystore_entries::kSecretKey,
                            core::secret_key_to_text(key).view());
  if (kept.ok())
    kept = keep_text_in_keystore(services.keystore, account_id,
                                 platform::keystore_entries::kDeviceToken, session.token.view());
  if (!kept.ok()) {
    // Without its keys the new database would only block a retry ("本机已有保险库"): it is
    // closed and removed, and the server forgets the device whose token is lost.
    (void)core::sync::api_revoke_device(client->with_token(session.token.view()),
                                        session.device_id);
    { const core::Vault closing = std::move(vault); }
    remove_created_database(vault_path);
    return std::move(kept).error();
  }

  state.install_vault(std::move(vault));
  if (auto* sync = services.states.find<SyncSignals>()) {
    sync->restart_realtime();
    sync->sync_now();
  }
  services.notifier.notify_changed(VaultChange::kVault);
  return Nothing{};
}

}  // namespace qm::app
