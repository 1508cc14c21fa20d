// The account-server steps of the about page against the test account server: resetting the
// device revokes it there, deleting the account removes it there before the local wipe, and
// every refusal of the server arrives as the command error that leaves the device untouched.
#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>

#include "../app/tests/support/recording_log.h"
#include "account_server.h"
#include "qm/app/about/about_commands.h"
#include "qm/app/about/sync_account_removal.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/auth_records.h"
#include "qm/core/vault/vault_keys.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/platform/recording_spawner.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "server_registration.h"

namespace qm::app {
namespace {

namespace sync = core::sync;

using qm::test::kCheapKdf;
using test::kEmail;
using test::kPassword;

using LinesLog = qm::test::RecordingLog;

// One device of an account registered on the test server, its vault open and locked in
// AppState, its Secret Key and device token in an in-memory credential store.
class AccountRemovalSync : public ::testing::Test {
 protected:
  // Builds by hand what connecting would leave behind: a vault file, the Secret Key and token in
  // the keystore, an account on the server and the connection in the vault's account row. The
  // vault moves into state_ last, because the steps before it still use it.
  void SetUp() override {
    auto created =
        core::vault_create(dir_.path() / kVaultFileName, kEmail, kPassword, kCheapKdf, false);
    ASSERT_TRUE(created.ok());
    // The key and the account id are copied out now, since created->vault is moved away at the
    // end.
    secret_key_ = created->secret_key.clone();
    account_id_ = created->vault.account().id;
    const std::string text(core::secret_key_to_text(secret_key_).view());
    ASSERT_TRUE(keystore_.set(account_id_, "secret-key", core::as_bytes(text)).ok());

    auto registered =
        test::register_on_server(anonymous(), created->vault, kEmail, kPassword, secret_key_);
    ASSERT_TRUE(registered);
    // Keeping the auth key lets server_has_account() log in and the refusal cases call removal_
    // directly, without deriving it from the password again.
    auth_key_ = registered->auth_key.clone();
    const auto& session = registered->session;
    device_id_ = session.device_id;
    token_ = std::string(session.token.view());
    // These are the same three values that connection() returns, so the commands working on the
    // vault and the tests calling removal_ directly speak of one connection.
    auto statement = created->vault.db().prepare(
        "UPDATE account SET server_url = ?1, device_id = ?2, email = ?3");
    ASSERT_TRUE(statement.ok());
    ASSERT_TRUE(statement->bind_all(server_.base_url(), device_id_, std::string(kEmail)).ok());
    ASSERT_TRUE(statement->run().ok());
    // Tests remove exactly this entry to get a device that is connected according to its vault but
    // has no login of its own.
    ASSERT_TRUE(keystore_.set(account_id_, "device-token", core::as_bytes(token_)).ok());
    state_.install_vault(std::move(created->vault));
  }

  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  sync::SyncClient anonymous() { return sync::SyncClient::make(server_.base_url()).value(); }

  core::SyncState connection() const {
    core::SyncState c;
    c.server_url = server_.base_url();
    c.email = std::string(kEmail);
    c.device_id = device_id_;
    return c;
  }

  // Whether the account still logs in on the server with the password.
  bool server_has_account() {
    // Every successful call registers another device on the account and leaves this fixture's
    // device and token as they are. Any failure counts as false, so a test that expects false
    // checks for true beforehand.
    sync::LoginRequest login{std::string(kEmail), auth_key_.clone(), {"pc", "linux"}};
    return anonymous()
        .request(sync::HttpMethod::kPost, "/v1/auth/login")
        .json_body(core::to_json_secret_text(login).value())
        .send_json(&sync::read_session_response)
        .ok();
  }

  // How the server now answers this device's own token.
  std::uint16_t token_status() {
    // Success is reported as 200 and a refusal with the server's own status, so a revoked token
    // shows as 401.
    auto devices = sync::api_list_devices(anonymous().with_token(token_));
    return devices.ok() ? 200 : devices.error().status();
  }

  // Only asks whether the slot is filled, so a locked vault counts as present.
  bool vault_present() {
    return state_.with_vault_slot([](std::optional<core::Vault>& v) { return v.has_value(); });
  }

  // Members are built in this order and destroyed in reverse. The ones below hold references to
  // earlier ones, such as keystore_ to store_, notifier_ to state_ and about_ to removal_, so
  // moving one up can leave it with an object that does not exist yet.
  test::TempDir dir_;
  test::AccountServer server_;
  AppState state_{dir_.path(), std::nullopt, settings_default()};
  platform::MemorySecretStore store_;
  platform::Keystore keystore_{store_};
  platform::UnsupportedKeyCredentials credentials_;
  platform::BiometricKeys biometric_{credentials_};
  platform::RecordingSpawner spawner_;
  LinesLog log_;
  RecordingEventSink events_;
  StateRegistry hubs_;
  ChangeNotifier notifier_{state_, events_, hubs_};
  SyncAccountRemoval removal_{keystore_};
  AboutServices about_{std::nullopt, spawner_, keystore_, biometric_, log_, {}, removal_};
  std::string account_id_;
  std::string device_id_;
  std::string token_;
  core::SecretKey secret_key_;
  core::Key32 auth_key_;
};

TEST_F(AccountRemovalSync, DeleteAccountRemovesTheServerAccountThenThisDevicesData) {
  // Without this check the EXPECT_FALSE after the deletion would also pass if the login had never
  // worked.
  ASSERT_TRUE(server_has_account());
  auto deleted = delete_account(state_, notifier_, about_, SecretString(kPassword));
  ASSERT_TRUE(deleted.ok()) << deleted.error().message;
  EXPECT_FALSE(server_has_account());
  EXPECT_FALSE(vault_present());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / kVaultFileName));
  EXPECT_TRUE(log_.has("info 服务器上的账号已注销（" + server_.base_url() + "，" +
                       std::string(kEmail) + "，账号 " + account_id_ + "）"));
  EXPECT_TRUE(log_.has("info 已注销账号，本机数据已清除"));
}

TEST_F(AccountRemovalSync, ResetAllDataRevokesThisDeviceOnTheServer) {
  // The token has to work before the reset, so that the 401 afterwards is the effect of the
  // revocation.
  ASSERT_EQ(token_status(), 200);
  ASSERT_TRUE(reset_all_data(state_, notifier_, about_).ok());
  EXPECT_EQ(token_status(), 401) << "the revoked device's token is refused";
  EXPECT_TRUE(server_has_account()) << "only the device leaves the account";
  EXPECT_FALSE(vault_present());
  EXPECT_FALSE(log_.has("warn 清除本机数据：注销本设备失败"));
}

TEST_F(AccountRemovalSync, RevocationFailuresAreTextsAndTheResetGoesOn) {
  // This revokes the device but leaves its token in the keystore. The second call therefore still
  // finds a token to send, and it is the server that refuses it.
  ASSERT_TRUE(removal_.revoke_device(account_id_, connection()).ok());
  auto again = removal_.revoke_device(account_id_, connection());
  ASSERT_FALSE(again.ok());
  EXPECT_FALSE(again.error().text().empty()) << "a revoked device is refused by the server";

  // With the token gone the failure is a different one, found on this device, and its text is
  // fixed.
  ASSERT_TRUE(keystore_.remove(account_id_, "device-token").ok());
  auto no_token = removal_.revoke_device(account_id_, connection());
  ASSERT_FALSE(no_token.ok());
  EXPECT_EQ(no_token.error().text(), "本机找不到同步登录凭据");

  // Revoking fails again for want of a token. The reset only logs that text as a warning and still
  // removes the vault, so a user can clear a device that the server no longer accepts.
  ASSERT_TRUE(reset_all_data(state_, notifier_, about_).ok());
  EXPECT_TRUE(log_.has("warn 清除本机数据：注销本设备失败，继续清除：本机找不到同步登录凭据"));
  EXPECT_FALSE(vault_present());
}

TEST_F(AccountRemovalSync, WithoutADeviceTokenNothingIsDeleted) {
  // The vault still names a server and a device, so kNotConnected here comes from the missing
  // token alone.
  ASSERT_TRUE(keystore_.remove(account_id_, "device-token").ok());
  auto deleted = delete_account(state_, notifier_, about_, SecretString(kPassword));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().code, ErrorCode::kNotConnected);
  EXPECT_TRUE(server_has_account());
  EXPECT_TRUE(vault_present());
}

TEST_F(AccountRemovalSync, ARevokedDeviceCannotDeleteTheAccount) {
  // Unlike the test before, the token is still stored locally. The request is sent and the server
  // turns it down, which gives kUnauthorized in place of kNotConnected.
  ASSERT_TRUE(removal_.revoke_device(account_id_, connection()).ok());
  auto deleted = delete_account(state_, notifier_, about_, SecretString(kPassword));
  ASSERT_FALSE(deleted.ok());
  EXPECT_EQ(deleted.error().code, ErrorCode::kUnauthorized);
  EXPECT_TRUE(deleted.error().message.starts_with("服务器不认本设备的登录"));
  EXPECT_TRUE(server_has_account());
  EXPECT_TRUE(vault_present());
}

TEST_F(AccountRemovalSync, ServerRefusalsBecomeErrorsThatLeaveEverythingInPlace) {
  struct Case {
    const char* name;
    std::optional<test::ScriptedAnswer> answer;  // none: the real server with a wrong key
    ErrorCode code;
    std::string message;
  };
  // Builds the JSON error form of the server, a code and a message, for the deletion route only.
  // Logins made while such an answer is waiting still reach the real account.
  const auto refusal = [](int status, std::string code, std::string message) {
    test::ScriptedAnswer a;
    a.method = "POST";
    a.path = "/v1/account/delete";
    a.status = status;
    a.reason = "Refused";
    a.body = nlohmann::json{{"code", code}, {"message", message}}.dump();
    return a;
  };
  // A server without this route answers 404 with an HTML page and no JSON code, and the client has
  // to turn that into kUnsupported.
  test::ScriptedAnswer old_server;
  old_server.method = "POST";
  old_server.path = "/v1/account/delete";
  old_server.status = 404;
  old_server.reason = "Not Found";
  old_server.content_type = "text/html";
  old_server.body = "<html><body>Not Found</body></html>";
  // The status says 200, but the announced length is 100 bytes more than what is sent. An
  // incomplete answer must not count as a deletion, so it ends as a network error.
  test::ScriptedAnswer cut = refusal(200, "", "");
  cut.cut_body = true;

  // Closes the messages that quote the server: "磁盘已满" becomes "注销失败：磁盘已满。本机数据没有动".
  const std::string untouched = "。本机数据没有动";
  const Case kCases[] = {
      {"wrong_auth_key", std::nullopt, ErrorCode::kInvalidCredentials,
       "服务器上的主密码和本机的对不上，可能在其他设备上改过主密码，本机数据没有动。"
       "请先到“同步与设备”立即同步，再用最新的主密码重试"},
      {"server_without_deletion", old_server, ErrorCode::kUnsupported,
       "同步服务器的版本还不支持注销账号，本机数据没有动。请等服务器更新后再试"},
      {"last_admin", refusal(409, "last_admin", "最后一个管理员不能注销"), ErrorCode::kLastAdmin,
       "最后一个管理员不能注销" + untouched},
      {"locked", refusal(423, "locked", "账号暂时锁定"), ErrorCode::kLocked,
       "账号暂时锁定" + untouched},
      {"disabled", refusal(403, "disabled", "账号已停用"), ErrorCode::kDisabled,
       "账号已被管理员停用，没法从这里注销，本机数据没有动。请联系管理员删除账号；"
       "只想清掉这台电脑上的数据，可以改用“清除本机数据”"},
      {"other_server_error", refusal(500, "internal", "磁盘已满"), ErrorCode::kSync,
       "注销失败：磁盘已满" + untouched},
      {"answer_cut_off", cut, ErrorCode::kNetwork,
       "连不上同步服务器，本机数据没有动。请检查网络后稍后重试"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    core::Key32 key = auth_key_.clone();
    // A scripted answer is given before the real route runs, so the account cannot be deleted in
    // these cases whatever the client sends. Only the case without one reaches the real deletion.
    if (c.answer)
      server_.script(*c.answer);
    else
      key = core::Key32();  // all zeros: not the account's key
    auto deleted = removal_.delete_account(account_id_, connection(), key);
    ASSERT_FALSE(deleted.ok());
    EXPECT_FALSE(deleted.error().no_client);
    EXPECT_EQ(deleted.error().error, (CmdError{c.code, c.message}));
    // Checked in each round, as the next case needs the account to be there still.
    EXPECT_TRUE(server_has_account());
  }
  EXPECT_TRUE(vault_present());
}

}  // namespace
}  // namespace qm::app
