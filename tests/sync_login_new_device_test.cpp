// A new device logs in to an account of the test server through the program's command: the
// account's vault arrives unlocked on an empty data folder with its keys in the credential store,
// and every refusal leaves the folder as a later attempt needs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "account_server.h"
#include "qm/app/command/invoke.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/core/vault/vault_sync.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/keystore.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_clipboard.h"
#include "qm/platform/memory_secret_store.h"
#include "sync_app_device.h"
#include "sync_device.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
namespace sync = core::sync;
using test::kPassword;

using test::kEmail;

class LoginNewDevice : public ::testing::Test {
 protected:
  // The account, registered from a vault of another device.
  void SetUp() override {
    first_.create();
    auto client = sync::SyncClient::make(server_.base_url());
    ASSERT_TRUE(client.ok());
    auto session = sync::register_account(*client, first_.ref(), kEmail, kPassword,
                                          *first_.secret_key, std::nullopt, {"first", "linux"});
    ASSERT_TRUE(session.ok()) << session.error().message();
    secret_key_ = std::string(core::secret_key_to_text(*first_.secret_key).view());
  }
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  std::size_t requests() const { return server_.requests().size(); }
  fs::path data_dir() const { return dir_.path() / "data"; }

  test::AccountServer server_;
  test::SyncDevice first_;
  std::string secret_key_;
  test::TempDir dir_;
};

TEST_F(LoginNewDevice, TheAccountsVaultArrivesUnlockedWithItsKeysKept) {
  AppDevice second(data_dir(), server_.base_url());
  // Typed in lower case with blanks and extra dashes, as a user may copy it.
  std::string typed = " " + secret_key_ + "--";
  for (char& c : typed)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  typed.insert(8, " ");

  EXPECT_EQ(second.login(typed), R"({"ok":null})");

  const std::string account_id = first_.vault->account().id;
  EXPECT_EQ(second.open_account_id(), account_id);
  EXPECT_TRUE(second.unlocked());
  EXPECT_EQ(second.stored(account_id, "secret-key"), secret_key_) << "kept in its text form";
  const std::optional<std::string> token = second.stored(account_id, "device-token");
  ASSERT_TRUE(token && !token->empty());

  // The realtime restart and the sync request come before the announcement's own signals.
  const std::vector<std::string> signals = second.signals().take();
  ASSERT_GE(signals.size(), 3u);
  EXPECT_EQ(std::vector(signals.begin(), signals.begin() + 3),
            (std::vector<std::string>{"sync_restart_realtime", "sync_now", "tray_refresh"}));
  const std::vector<std::string> events = second.event_names();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "vault-changed");

  // The account row names the server and the device the login created.
  auto connection =
      second.state().with_vault([](core::Vault& vault) { return core::vault_sync_state(vault); });
  ASSERT_TRUE(connection.ok() && connection->has_value());
  EXPECT_EQ((*connection)->server_url, server_.base_url());
  EXPECT_EQ((*connection)->email, kEmail);
  EXPECT_FALSE((*connection)->device_id.empty());

  // Locked again, the vault opens with the password alone: the Secret Key is on the device.
  EXPECT_EQ(second.call("lock", nlohmann::json::object()), R"({"ok":null})");
  EXPECT_FALSE(second.unlocked());
  EXPECT_EQ(second.call("unlock_with_password", {{"password", kPassword}}), R"({"ok":null})");
  EXPECT_TRUE(second.unlocked());

  // A later attempt on this device is refused before it reaches the server.
  const std::size_t before = requests();
  EXPECT_EQ(second.login(secret_key_),
            R"({"err":{"code":"already_exists","message":"本机已有保险库"}})");
  EXPECT_EQ(requests(), before);
}

TEST_F(LoginNewDevice, RefusalsLeaveNoVaultAndNoDatabaseOfTheirOwn) {
  struct Case {
    const char* name;
    // Prepares the device; may hand back another data folder or server.
    std::function<void(fs::path& data, std::string& server)> prepare;
    std::string secret_key;  // empty: the account's
    std::string password;
    std::string answer;
    bool reaches_server;
  };
  const std::string wrong_key = "QM1-000000-00000-00000-00000-00000";
  const std::vector<Case> cases = {
      {"a malformed Secret Key", [](fs::path&, std::string&) {}, "QM1-ABC", kPassword,
       R"({"err":{"code":"secret_key_format","message":"Secret Key 格式不正确"}})", false},
      {"a wrong master password", [](fs::path&, std::string&) {}, "", "wrong",
       R"({"err":{"code":"invalid_credentials","message":"账号或主密码不正确"}})", true},
      {"another Secret Key", [](fs::path&, std::string&) {}, wrong_key, kPassword,
       R"({"err":{"code":"invalid_credentials","message":"账号或主密码不正确"}})", true},
      {"a data folder below a file",
       [this](fs::path& data, std::string&) {
         std::ofstream(dir_.path() / "blocker") << "x";
         data = dir_.path() / "blocker" / "data";
       },
       "", kPassword,
       R"({"err":{"code":"internal","message":"创建保险库文件夹失败：Not a directory"}})", false},
      {"a server nobody answers at",
       [](fs::path&, std::string& server) { server = "http://127.0.0.1:9"; }, "", kPassword, "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::path data = data_dir();
    std::string server = server_.base_url();
    c.prepare(data, server);
    AppDevice device(data, server);
    const std::size_t before = requests();
    const std::string answer =
        device.login(c.secret_key.empty() ? secret_key_ : c.secret_key, c.password);
    if (c.answer.empty())
      EXPECT_TRUE(answer.starts_with(R"({"err":{"code":"network",)")) << answer;
    else
      EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(requests() > before, c.reaches_server);
    EXPECT_EQ(device.open_account_id(), std::nullopt);
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
      EXPECT_FALSE(fs::exists(device.state().vault_path().string() + suffix, ec)) << suffix;
    EXPECT_TRUE(device.event_names().empty());
    EXPECT_TRUE(device.signals().take().empty());
    fs::remove_all(data_dir(), ec);
  }
}

// A vault this device already has, open or only present as a file, is never replaced.
TEST_F(LoginNewDevice, AVaultOnTheDeviceIsKept) {
  {
    AppDevice device(data_dir(), server_.base_url());
    fs::create_directories(data_dir());
    auto own = core::vault_create(device.state().vault_path(), std::nullopt, "own", test::kCheapKdf,
                                  false);
    ASSERT_TRUE(own.ok());
    core::vault_lock(own->vault);
    device.state().install_vault(std::move(own->vault));
    const std::size_t before = requests();
    EXPECT_EQ(device.login("not even a key"),
              R"({"err":{"code":"already_exists","message":"本机已有保险库"}})")
        << "refused while locked, before the Secret Key is read";
    EXPECT_EQ(requests(), before);
  }
  // The file could not be opened at start-up, so no vault is open: it is still the user's.
  AppDevice device(data_dir(), server_.base_url());
  const std::uintmax_t size = fs::file_size(device.state().vault_path());
  EXPECT_EQ(device.login(secret_key_),
            R"({"err":{"code":"already_exists","message":"本机已有保险库"}})");
  EXPECT_EQ(fs::file_size(device.state().vault_path()), size);
  EXPECT_TRUE(core::vault_open(device.state().vault_path()).ok());
}

// The credential store refuses the Secret Key: the new database stays for the next start, but
// no vault is open now and nothing is announced.
TEST_F(LoginNewDevice, ACredentialStoreRefusalLeavesNothingBehindAndARetryWorks) {
  AppDevice device(data_dir(), server_.base_url());
  device.store().fail_with(platform::SecretStoreError(
      platform::SecretStoreError::Kind::kPlatformFailure, "locked collection"));
  EXPECT_EQ(
      device.login(secret_key_),
      R"({"err":{"code":"keystore","message":"系统密钥库错误：Platform secure storage failure: locked collection"}})");
  EXPECT_EQ(device.open_account_id(), std::nullopt);
  EXPECT_TRUE(device.event_names().empty());
  EXPECT_TRUE(device.signals().take().empty());
  for (const char* suffix : {"", "-wal", "-shm"})
    EXPECT_FALSE(fs::exists(device.state().vault_path().string() + suffix)) << suffix;
  // The server forgot the device whose token was lost: only the first device is left.
  const std::vector<test::LoggedRequest> seen = server_.requests();
  const auto revokes = std::count_if(seen.begin(), seen.end(), [](const test::LoggedRequest& r) {
    return r.method == "DELETE" && r.target.starts_with("/v1/devices/");
  });
  EXPECT_EQ(revokes, 1);

  device.store().fail_with(std::nullopt);
  EXPECT_EQ(device.login(secret_key_), R"({"ok":null})");
  EXPECT_EQ(device.open_account_id(), first_.vault->account().id);
}

TEST_F(LoginNewDevice, EachArgumentIsRequired) {
  AppDevice device(data_dir(), server_.base_url());
  for (const char* missing : {"email", "password", "secretKey"}) {
    SCOPED_TRACE(missing);
    nlohmann::json payload = {
        {"email", kEmail}, {"password", kPassword}, {"secretKey", secret_key_}};
    payload.erase(missing);
    const std::size_t before = requests();
    const std::string answer = device.call("sync_login_new_device", payload);
    EXPECT_NE(answer.find(missing), std::string::npos) << answer;
    EXPECT_TRUE(answer.starts_with(R"({"err":)")) << answer;
    EXPECT_EQ(requests(), before);
  }
}

}  // namespace
}  // namespace qm::app
