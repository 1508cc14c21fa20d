// The password commands against the test account server: the server's password material follows
// a change and a recovery, so the new password logs in and the old one no longer does.
#include <gtest/gtest.h>

#include "account_server.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/vault/password_commands.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/auth_records.h"
#include "qm/core/vault/vault_keys.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_clipboard.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "server_registration.h"

namespace qm::app {
namespace {

namespace sync = core::sync;

using qm::test::kCheapKdf;
using test::kEmail;

// Each test gets its own account server, data folder and in-memory stores. SetUp leaves the state
// as a connected device would have it: an open vault with password "pw", the same account on the
// server, and the secret key and device token in the keystore.
class VaultPasswordSync : public ::testing::Test {
 protected:
  // The order matters: the recovery code, secret key and account id are taken out of the new
  // vault's result first, since the vault itself is moved into state_ at the end.
  void SetUp() override {
    auto created = core::vault_create(dir_.path() / kVaultFileName, kEmail, "pw", kCheapKdf, true);
    ASSERT_TRUE(created.ok());
    recovery_code_ = std::string(core::recovery_code_to_text(*created->recovery_code).view());
    secret_key_ = created->secret_key.clone();
    const std::string text(core::secret_key_to_text(secret_key_).view());
    account_id_ = created->vault.account().id;
    ASSERT_TRUE(keystore_.set(account_id_, "secret-key", core::as_bytes(text)).ok());

    auto registered =
        test::register_on_server(anonymous(), created->vault, kEmail, "pw", secret_key_);
    ASSERT_TRUE(registered);
    const auto& session = registered->session;
    // The vault's account row must name the server and the device id of the session the server
    // just gave. The statement has no WHERE, so it sets every row of the table.
    auto statement = created->vault.db().prepare(
        "UPDATE account SET server_url = ?1, device_id = ?2, role = 'admin'");
    ASSERT_TRUE(statement.ok());
    ASSERT_TRUE(statement->bind_all(server_.base_url(), session.device_id).ok());
    ASSERT_TRUE(statement->run().ok());
    // This entry is what makes the device count as connected; the second test removes it to get
    // the opposite.
    ASSERT_TRUE(
        keystore_.set(account_id_, "device-token", core::as_bytes(session.token.view())).ok());
    state_.install_vault(std::move(created->vault));
  }

  // Rule breaks the server noted during the test become failures here, even when the test's own
  // checks passed.
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  sync::SyncClient anonymous() { return sync::SyncClient::make(server_.base_url()).value(); }

  // Whether the server lets this device log in with the password.
  bool server_accepts(std::string_view password) {
    // The login key comes from the vault now in state_, the given password and the secret key kept
    // by SetUp. False therefore covers a failed derivation and any failed request, as well as a
    // refused password.
    auto key = state_.with_vault([&](core::Vault& vault) {
      return core::vault_derive_auth_key(vault, password, secret_key_);
    });
    if (!key.ok())
      return false;
    sync::LoginRequest login{std::string(kEmail), std::move(key).value(), {"pc", "linux"}};
    return anonymous()
        .request(sync::HttpMethod::kPost, "/v1/auth/login")
        .json_body(core::to_json_secret_text(login).value())
        .send_json(&sync::read_session_response)
        .ok();
  }

  // Members are built in this order and destroyed in reverse. Later ones take earlier ones in
  // their initializers, such as keystore_ over store_ and services_ over nearly all of them, so a
  // new member must stand after what it uses.
  test::TempDir dir_;
  test::AccountServer server_;
  AppState state_{dir_.path(), std::nullopt, settings_default()};
  platform::MemorySecretStore store_;
  platform::Keystore keystore_{store_};
  platform::UnsupportedKeyCredentials credentials_;
  platform::BiometricKeys biometric_{credentials_};
  platform::MemoryClipboard clipboard_;
  platform::ManualTimers timers_;
  platform::SecretClipboard secret_clipboard_{clipboard_, timers_};
  RecordingEventSink events_;
  StateRegistry hubs_;
  ChangeNotifier notifier_{state_, events_, hubs_};
  Runtime runtime_{1, 1};
  SyncAccountServer account_server_{keystore_};
  RecordingCommandLog log_;
  VaultServices services_{keystore_,       biometric_, secret_clipboard_,
                          notifier_,       events_,    runtime_,
                          account_server_, log_,       hubs_};
  std::string account_id_;
  std::string recovery_code_;
  core::SecretKey secret_key_;
};

// The password goes from "pw" to "next" by a change and to "third" by a recovery. After each step
// the new one must log in and the one before it must fail.
TEST_F(VaultPasswordSync, TheServerFollowsAChangeAndARecovery) {
  ASSERT_TRUE(account_server_.connected(state_));
  ASSERT_TRUE(server_accepts("pw"));

  ASSERT_TRUE(change_password(state_, services_, SecretString("pw"), SecretString("next")).ok());
  EXPECT_TRUE(server_accepts("next"));
  EXPECT_FALSE(server_accepts("pw"));

  // The recovery code dates from the vault's creation, so this also shows that it outlives the
  // password change. The current password is not passed.
  auto recovered = recover_with_code(state_, services_, SecretString(recovery_code_), std::nullopt,
                                     SecretString("third"));
  ASSERT_TRUE(recovered.ok()) << recovered.error().message;
  EXPECT_TRUE(server_accepts("third"));
  EXPECT_FALSE(server_accepts("next"));
  // Neither command may have written to the command log on its way to success.
  EXPECT_TRUE(log_.take().empty());
}

TEST_F(VaultPasswordSync, WithoutItsDeviceTokenTheDeviceIsNotConnected) {
  ASSERT_TRUE(keystore_.remove(account_id_, "device-token").ok());
  EXPECT_FALSE(account_server_.connected(state_));
  // The key and the remaining arguments are empty values, as the call is expected to end with
  // kNotConnected.
  EXPECT_EQ(account_server_.change_password(state_, std::nullopt, core::Key32(), {}).error(),
            (CmdError{ErrorCode::kNotConnected, "本机尚未连接同步服务"}));
  // Logging in needs no device token, so this can still ask the server, and it shows that the
  // failed call left the old password in force.
  EXPECT_TRUE(server_accepts("pw"));
}

}  // namespace
}  // namespace qm::app
