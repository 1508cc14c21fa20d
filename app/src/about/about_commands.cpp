/*
 * Answers the about page's commands: build and folder facts, opening a folder, wiping this device,
 * and deleting the account. The two destructive commands first read their account row from the
 * vault, because local_wipe closes and deletes that vault. They treat the server in opposite ways:
 * a reset carries on when the device cannot be revoked, while an account deletion stops on a
 * refusal with the local data untouched. Both end in local_wipe and log success only after it has
 * succeeded.
 */
#include "qm/app/about/about_commands.h"

#include <filesystem>
#include <system_error>

#include "qm/app/about/account_removal.h"
#include "qm/app/about/build_info.h"
#include "qm/app/about/local_wipe.h"
#include "qm/app/state/secret_key_source.h"
#include "qm/app/vault/account_reads.h"
#include "qm/core/sync/server_url.h"
#include "qm/core/vault/vault_keys.h"
#include "qm/platform/openers.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDirMissing = "目录还不存在";
constexpr std::string_view kNotConnectedText =
    "本机找不到同步登录凭据，没法删除服务器上的数据。可以先到“同步与设备”重新登录再注销；"
    "只想清掉这台电脑上的数据，可以改用“清除本机数据”";

// The folder holding the vault file; the data directory when the path has no parent.
fs::path data_folder(const AppState& state) {
  // A bare file name has an empty parent path, which would not be usable as a folder; "/a/b/v.db"
  // gives "/a/b".
  const fs::path parent = state.vault_path().parent_path();
  return parent.empty() ? state.data_dir() : parent;
}

void info(AboutServices& about, const std::string& text) {
  about.log.info(kTargetAbout, text);
}

// Only the server's address and the e-mail reach the log, never the device or a token.
std::string connection_detail(const core::SyncState& c) {
  return c.server_url + (c.email.empty() ? "" : "，" + c.email);
}

// Why this device could not be revoked before a reset, or none when it was.
std::optional<std::string> revoke_this_device(AppState& state, AboutServices& about,
                                              const std::string& account_id) {
  // Each failure comes back as text for the caller's log line, not as an error, so the reset can
  // go on. A vault without a sync connection also counts as a failure here.
  auto row = with_vault_delete_account_row(state);
  if (!row.ok())
    return row.error().message;
  if (!row.value().sync)
    return "本机尚未连接同步服务";
  if (auto revoked = about.account_server.revoke_device(account_id, *row.value().sync);
      !revoked.ok())
    return revoked.error().text();
  return std::nullopt;
}

}  // namespace

AppInfo app_info(AppState& state, AboutServices& about) {
  AppInfo r;
  r.version = std::string(build_version());
  r.commit = std::string(build_commit());
  r.debug = build_is_debug();
  r.os = "linux";
  r.arch = "x86_64";
  // This is the folder that app_open_dir opens for kData, so the path shown and the folder opened
  // agree even when the vault lies outside the data directory.
  r.data_dir = data_folder(state);
  r.log_dir = about.log_dir;
  r.isolated = false;
  r.server = core::sync::default_server_url();
  return r;
}

Result<Nothing, CmdError> app_open_dir(AppState& state, AboutServices& about, AppDir which) {
  const std::optional<fs::path> folder =
      which == AppDir::kData ? std::optional(data_folder(state)) : about.log_dir;
  std::error_code ec;
  // The error_code overload keeps an unreadable path from throwing; it reads as "not a directory"
  // and ends in kNotFound, as does a log folder that was never set.
  if (!folder || !fs::is_directory(*folder, ec))
    return fail(CmdError{ErrorCode::kNotFound, std::string(kDirMissing)});
  auto opened = platform::open_path_in_tool(about.spawner, platform::OpenTool::kExplorer, *folder);
  if (!opened.ok())
    return fail(CmdError{ErrorCode::kInternal, opened.error().message()});
  return Nothing{};
}

Result<Nothing, CmdError> reset_all_data(AppState& state, ChangeNotifier& notifier,
                                         AboutServices& about) {
  // The row must be read before the wipe, since the account id is needed afterwards for the
  // keystore entries and the log. If it cannot be read, the reset ends with nothing removed.
  QM_TRY_ASSIGN(const ResetAccountRow row, with_vault_reset_account_row(state));
  // This device leaves the account's device list first; a failure there must not keep the
  // data on the device.
  if (row.device_id) {
    if (auto failure = revoke_this_device(state, about, row.account_id))
      about.log.warn(kTargetAbout, "清除本机数据：注销本设备失败，继续清除：" + *failure);
  }
  QM_TRY(local_wipe(state, notifier, about, row.account_id));
  info(about, "已清除本机数据（账号 " + row.account_id + "）");
  return Nothing{};
}

Result<Nothing, CmdError> delete_account(AppState& state, ChangeNotifier& notifier,
                                         AboutServices& about, SecretString password) {
  QM_TRY_ASSIGN(const DeleteAccountRow row, with_vault_delete_account_row(state));
  // Deriving the auth key takes both the password and this stored secret key, so a missing
  // keystore entry ends the command before anything is deleted.
  QM_TRY_ASSIGN(const core::SecretKey secret_key,
                keystore_load_secret_key(about.keystore, row.account_id, std::nullopt));

  // The derivation also serves as the password check: it runs before the branch on sync, so even
  // an account that exists just on this device is not wiped on a wrong password.
  auto derived = state.with_vault([&](core::Vault& vault) {
    return core::vault_derive_auth_key(vault, password.view(), secret_key);
  });
  // The password has done its work here and is cleared before either outcome is handled, so it is
  // not held during the server call or the wipe.
  password.clear();
  if (!derived.ok()) {
    if (derived.error().code == ErrorCode::kWrongCredentials)
      return fail(CmdError{ErrorCode::kWrongCredentials, "主密码不正确"});
    return fail(std::move(derived).error());
  }
  const core::Key32 auth_key = std::move(derived).value();

  // Without a sync connection there is no server copy to delete, so the local wipe is the whole
  // job and its error is returned unchanged.
  if (!row.sync) {
    QM_TRY(local_wipe(state, notifier, about, row.account_id));
    info(about, "已注销账号：没有连接同步服务，只清除了本机数据（账号 " + row.account_id + "）");
    return Nothing{};
  }

  // The server goes first: a refusal there leaves everything on this device as it was.
  auto deleted = about.account_server.delete_account(row.account_id, *row.sync, auth_key);
  if (!deleted.ok()) {
    // no_client means that no stored login was found, so no request was sent; the user is told to
    // sign in again or to use the local reset. Other refusals already carry their text.
    if (deleted.error().no_client)
      return fail(CmdError{ErrorCode::kNotConnected, std::string(kNotConnectedText)});
    return fail(std::move(deleted).error().error);
  }
  info(about,
       "服务器上的账号已注销（" + connection_detail(*row.sync) + "，账号 " + row.account_id + "）");

  // The server account is gone by now and this command cannot simply be repeated. A failing wipe
  // therefore gets its own code and a message that points to the local reset.
  auto wiped = local_wipe(state, notifier, about, row.account_id);
  if (!wiped.ok())
    return fail(CmdError{ErrorCode::kLocalWipeFailed,
                         "服务器上的账号和数据已经删除，但清除本机数据时出错：" +
                             wiped.error().message + "。请稍后用“清除本机数据”再试一次"});
  info(about, "已注销账号，本机数据已清除（账号 " + row.account_id + "）");
  return Nothing{};
}

}  // namespace qm::app
