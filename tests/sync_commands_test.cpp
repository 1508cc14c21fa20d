// The sync page's commands against the test server: a vault connects and registers, the page
// reads its connection, devices, invitations and users, and disconnects; every refusal is
// answered before anything reaches the server or changes the vault.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>

#include "../app/tests/recording_log.h"
#include "account_server.h"
#include "qm/app/command/invoke.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/settings/settings_defaults.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/sync/sync_commands.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_handle.h"
#include "qm/app/table/headless_backend.h"
#include "qm/app/vault/sync_account_server.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/vault/vault_sync.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/keystore.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_clipboard.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "test_account.h"

namespace qm::app {
namespace {

using nlohmann::json;
using test::kEmail;
using test::kPassword;

// The memory store, refusing writes while told to: the reads before a login still work.
class WriteRefusingStore final : public platform::SecretStore {
 public:
  Result<void, platform::SecretStoreError> store(std::string_view user,
                                                 std::span<const std::uint8_t> value) override {
    if (refuse_writes)
      return fail(platform::SecretStoreError(platform::SecretStoreError::Kind::kPlatformFailure,
                                             "locked collection"));
    return memory.store(user, value);
  }
  Result<std::optional<SecretBytes>, platform::SecretStoreError> load(
      std::string_view user) override {
    return memory.load(user);
  }
  Result<void, platform::SecretStoreError> remove(std::string_view user) override {
    return memory.remove(user);
  }

  platform::MemorySecretStore memory;
  std::atomic<bool> refuse_writes{false};
};

// The program's back end over a data folder of its own with a vault made by create_vault,
// reaching the account server at `server_url`. Its sync worker is real but runs no round here:
// the signals of the commands go to a recorder.
class SyncPageDevice {
 public:
  explicit SyncPageDevice(std::string server_url)
      : keystore_(store_),
        biometric_(credentials_),
        clipboard_(backend_.clipboard(), timers_),
        state_(dir_.path(), std::nullopt, settings_default()),
        notifier_(state_, backend_.events(), backend_.states()),
        services_{keystore_,         biometric_,         clipboard_,      notifier_,
                  backend_.events(), backend_.runtime(), account_server_, log_,
                  backend_.states()},
        endpoint_{std::move(server_url), {}} {
    state_.set_new_vault_kdf(test::kCheapKdf);
    signals_.register_all(backend_.states());
    auto& states = backend_.states();
    states.manage<AppState>(state_);
    states.manage<ChangeNotifier>(notifier_);
    states.manage<VaultServices>(services_);
    states.manage<SyncEndpoint>(endpoint_);
    auto sync = SyncHandle::start(SyncRoundDeps{state_, keystore_, backend_.events(), states,
                                                worker_log_, [] { return std::int64_t{0}; }});
    EXPECT_TRUE(sync.ok());
    sync_ = std::move(sync).value();
    states.manage<SyncHandle>(*sync_);
  }
  ~SyncPageDevice() { backend_.runtime().drain(); }

  void create_vault() {
    ASSERT_TRUE(call("create_vault",
                     {{"password", kPassword}, {"email", nullptr}, {"withRecoveryCode", false}})
                    .starts_with(R"({"ok":{"secret_key":)"));
    take_signals();
    (void)backend_.events().take();
  }
  std::string connect(std::string_view mode, const json& invite = nullptr) {
    return call(
        "sync_connect",
        {{"email", kEmail}, {"password", kPassword}, {"inviteCode", invite}, {"mode", mode}});
  }

  std::string call(std::string_view name, const json& payload = json::object()) {
    return answer_line(invoke(backend_.dispatcher(), name, payload.dump()));
  }
  // The "ok" member of a successful answer.
  json ok(std::string_view name, const json& payload = json::object()) {
    const json answer = json::parse(call(name, payload));
    EXPECT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
    return answer.value("ok", json());
  }

  std::vector<std::string> take_signals() { return signals_.take(); }
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : backend_.events().take())
      names.push_back(std::move(e.name));
    return names;
  }
  std::string account_id() {
    return state_.with_vault_slot([](std::optional<core::Vault>& v) { return v->account().id; });
  }
  bool has_token() {
    return store_.memory.contains(account_id() + "/" +
                                  std::string(platform::keystore_entries::kDeviceToken));
  }
  std::vector<std::string> warnings() { return log_.take(); }
  WriteRefusingStore& store() { return store_; }
  AppState& state() { return state_; }

 private:
  test::TempDir dir_;
  HeadlessBackend backend_;
  WriteRefusingStore store_;
  platform::Keystore keystore_;
  platform::UnsupportedKeyCredentials credentials_;
  platform::BiometricKeys biometric_;
  platform::ManualTimers timers_;
  platform::SecretClipboard clipboard_;
  RecordingSignals signals_;
  RecordingCommandLog log_;
  test::RecordingLog worker_log_;
  SyncAccountServer account_server_{keystore_};
  AppState state_;
  ChangeNotifier notifier_;
  VaultServices services_;
  SyncEndpoint endpoint_;
  std::unique_ptr<SyncHandle> sync_;
};

class SyncCommands : public ::testing::Test {
 protected:
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }
  std::size_t requests() const { return server_.requests().size(); }
  std::size_t requests_to(std::string_view method, std::string_view prefix) const {
    const std::vector<test::LoggedRequest> seen = server_.requests();
    return std::count_if(seen.begin(), seen.end(), [&](const test::LoggedRequest& r) {
      return r.method == method && r.target.starts_with(prefix);
    });
  }

  test::AccountServer server_;
};

TEST_F(SyncCommands, AVaultRegistersIsShownManagesTheServerAndDisconnects) {
  SyncPageDevice device(server_.base_url());
  device.create_vault();

  EXPECT_EQ(device.call("sync_info"),
            R"({"ok":{"default_server":")" + server_.base_url() +
                R"(","remote":null,"status":{"phase":"off","last_sync_at":null,)"
                R"("message":null,"last_conflicts":0,"realtime":false}}})");

  // Registering with an invitation of blanks alone: the first account of the server, its
  // administrator. The worker is told in order, then the views.
  EXPECT_EQ(device.connect("register", "  "), R"({"ok":null})");
  const std::vector<std::string> signals = device.take_signals();
  ASSERT_GE(signals.size(), 2u);
  EXPECT_EQ(std::vector(signals.begin(), signals.begin() + 2),
            (std::vector<std::string>{"sync_restart_realtime", "sync_now"}));
  EXPECT_EQ(device.event_names().front(), "vault-changed");
  EXPECT_TRUE(device.has_token());

  const json remote = device.ok("sync_info")["remote"];
  std::vector<std::string> keys;
  const auto ordered = nlohmann::ordered_json::parse(device.call("sync_info"));
  for (const auto& [key, value] : ordered["ok"]["remote"].items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"server_url", "email", "device_id", "role",
                                            "last_seen_revision", "last_sync_at"}));
  EXPECT_EQ(remote["server_url"], server_.base_url());
  EXPECT_EQ(remote["email"], kEmail);
  EXPECT_EQ(remote["role"], "admin");
  EXPECT_EQ(remote["last_sync_at"], nullptr);

  const json devices = device.ok("list_devices");
  ASSERT_EQ(devices.size(), 1u);
  EXPECT_EQ(devices[0]["id"], remote["device_id"]);
  EXPECT_EQ(devices[0]["platform"], "linux");
  EXPECT_EQ(devices[0]["current"], true);

  // Invitations: the created one carries its code once; the list withholds it.
  const json invite = device.ok("admin_create_invite", {{"note", "给爸爸"}});
  EXPECT_TRUE(invite["code"].is_string());
  EXPECT_EQ(invite["note"], "给爸爸");
  EXPECT_EQ(invite["used_by_email"], nullptr);
  EXPECT_EQ(invite["used_at"], nullptr);
  const json unnoted = device.ok("admin_create_invite", {{"note", nullptr}});
  EXPECT_EQ(unnoted["note"], nullptr);
  EXPECT_EQ(device.ok("admin_list_invites").size(), 2u);
  EXPECT_EQ(device.ok("admin_delete_invite", {{"id", unnoted["id"]}}), nullptr);
  EXPECT_EQ(device.ok("admin_list_invites").size(), 1u);

  const json stats = device.ok("admin_stats");
  EXPECT_EQ(stats["accounts"], 1);
  EXPECT_TRUE(stats["disk_total_bytes"].is_number_unsigned());
  const json users = device.ok("admin_list_users");
  ASSERT_EQ(users.size(), 1u);
  EXPECT_EQ(users[0]["email"], kEmail);
  EXPECT_EQ(users[0]["quota_bytes"], nullptr);

  // Both members null still make the request, each written as null; the server's refusal to
  // change an administrator keeps its code.
  EXPECT_EQ(device.call("admin_update_user",
                        {{"id", users[0]["id"]}, {"disabled", nullptr}, {"quotaBytes", nullptr}}),
            R"({"err":{"code":"forbidden","message":"不能修改管理员"}})");
  const std::vector<test::LoggedRequest> seen = server_.requests();
  const auto patch = std::find_if(seen.rbegin(), seen.rend(),
                                  [](const test::LoggedRequest& r) { return r.method == "PATCH"; });
  ASSERT_NE(patch, seen.rend());
  EXPECT_EQ(patch->body_text(), R"({"disabled":null,"quota_bytes":null})");

  // Disconnecting revokes this device on the server, forgets the connection and the token.
  EXPECT_EQ(device.call("sync_disconnect"), R"({"ok":null})");
  EXPECT_EQ(requests_to("DELETE", "/v1/devices/"), 1u);
  EXPECT_EQ(device.ok("sync_info")["remote"], nullptr);
  EXPECT_FALSE(device.has_token());
  EXPECT_EQ(device.take_signals().front(), "sync_restart_realtime");
  EXPECT_EQ(device.event_names().front(), "vault-changed");
  EXPECT_TRUE(device.warnings().empty());
  EXPECT_EQ(device.call("list_devices"),
            R"({"err":{"code":"not_connected","message":"本机尚未连接同步服务"}})");

  // The account row still names the e-mail: logging in again connects the same vault.
  EXPECT_EQ(device.connect("login"), R"({"ok":null})");
  EXPECT_NE(device.ok("sync_info")["remote"], nullptr);
}

TEST_F(SyncCommands, RefusalsComeBeforeAnyRequest) {
  SyncPageDevice device(server_.base_url());
  device.create_vault();
  const std::string not_connected =
      R"({"err":{"code":"not_connected","message":"本机尚未连接同步服务"}})";
  const std::size_t before = requests();
  for (const char* name : {"list_devices", "admin_stats", "admin_list_users", "admin_list_invites"})
    EXPECT_EQ(device.call(name), not_connected) << name;
  EXPECT_EQ(device.call("admin_create_invite", {{"note", nullptr}}), not_connected);
  EXPECT_EQ(device.call("revoke_device", {{"id", "abc-DEF_123"}}), not_connected);
  EXPECT_EQ(requests(), before);

  ASSERT_EQ(device.connect("register"), R"({"ok":null})");
  const std::size_t connected = requests();
  struct Case {
    const char* command;
    json args;
    std::string answer_part;
  };
  const std::string bad_id = R"({"err":{"code":"bad_request","message":"参数 id 格式不正确)";
  const std::vector<Case> cases = {
      {"revoke_device", {{"id", "x/../../admin/users/abc"}}, bad_id},
      {"revoke_device", {{"id", ""}}, bad_id},
      {"revoke_device", {{"id", std::string(129, 'a')}}, bad_id},
      {"admin_delete_user", {{"id", "a?b"}}, bad_id},
      {"admin_delete_invite", {{"id", "a#b"}}, bad_id},
      {"admin_update_user", {{"id", "a b"}}, bad_id},
      {"admin_update_user",
       {{"id", "abc"}, {"quotaBytes", -1}},
       R"({"err":{"code":"bad_request","message":"参数 quotaBytes 不能为负数"}})"},
      {"admin_update_user", {{"id", "abc"}, {"quotaBytes", 1.5}}, R"({"err":)"},
      {"admin_update_user", {{"id", "abc"}, {"disabled", "yes"}}, R"({"err":)"},
      {"revoke_device", json::object(), R"({"err":)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.args.dump());
    const std::string answer = device.call(c.command, c.args);
    EXPECT_TRUE(answer.starts_with(c.answer_part)) << answer;
  }
  EXPECT_EQ(requests(), connected);

  // The server's own refusals are mapped: an unknown device is "sync" with the server's text.
  const json unknown = json::parse(device.call("revoke_device", {{"id", "no-such-device"}}));
  EXPECT_EQ(unknown["err"]["code"], "sync") << unknown.dump();
}

TEST_F(SyncCommands, ConnectRefusalsLeaveTheVaultAsItWas) {
  SyncPageDevice device(server_.base_url());
  device.create_vault();
  auto connection = [&] {
    return device.state().with_vault([](core::Vault& v) { return core::vault_account_login(v); });
  };
  const core::AccountLogin unconnected = *connection();

  // Without the stored Secret Key nothing is sent.
  const std::string secret_key_entry =
      device.account_id() + "/" + std::string(platform::keystore_entries::kSecretKey);
  {
    platform::Keystore keystore(device.store());
    auto saved = keystore.get(device.account_id(), platform::keystore_entries::kSecretKey);
    ASSERT_TRUE(saved.ok() && saved->has_value());
    const std::string text((*saved)->as_text());
    ASSERT_TRUE(keystore.remove(device.account_id(), platform::keystore_entries::kSecretKey).ok());
    const std::size_t before = requests();
    EXPECT_EQ(
        device.connect("register"),
        R"({"err":{"code":"secret_key_missing","message":"本机没有保存 Secret Key，请输入恢复包上的 Secret Key"}})");
    EXPECT_EQ(requests(), before);
    ASSERT_TRUE(keystore
                    .set(device.account_id(), platform::keystore_entries::kSecretKey,
                         {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()})
                    .ok());
  }

  // Any mode but "register" logs in, and no account exists yet.
  for (const char* mode : {"Register", "", "login"}) {
    const json answer = json::parse(device.connect(mode, "CODE"));
    EXPECT_TRUE(answer.contains("err")) << mode << ": " << answer.dump();
  }
  EXPECT_EQ(requests_to("POST", "/v1/auth/register"), 0u);
  EXPECT_EQ(*connection(), unconnected);

  // The token cannot be kept: the row goes back, the new device is revoked, keystore answered.
  device.store().refuse_writes = true;
  EXPECT_EQ(
      device.connect("register"),
      R"({"err":{"code":"keystore","message":"系统密钥库错误：Platform secure storage failure: locked collection"}})");
  device.store().refuse_writes = false;
  EXPECT_EQ(*connection(), unconnected);
  EXPECT_EQ(device.ok("sync_info")["remote"], nullptr);
  EXPECT_EQ(requests_to("DELETE", "/v1/devices/"), 1u);
  EXPECT_TRUE(device.take_signals().empty());
  EXPECT_TRUE(device.event_names().empty());
}

TEST_F(SyncCommands, DisconnectGoesOnWhenTheServerRefusesTheRevoke) {
  SyncPageDevice device(server_.base_url());
  device.create_vault();
  ASSERT_EQ(device.connect("register"), R"({"ok":null})");
  server_.script({.method = "DELETE",
                  .path = "/v1/devices/",
                  .status = 503,
                  .reason = "Service Unavailable",
                  .body = "busy"});
  EXPECT_EQ(device.call("sync_disconnect"), R"({"ok":null})");
  EXPECT_EQ(device.ok("sync_info")["remote"], nullptr);
  EXPECT_FALSE(device.has_token());
  const std::vector<std::string> warnings = device.warnings();
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_TRUE(warnings[0].starts_with(
      "warn [quivermarsh_lib::sync_commands] 断开同步：注销本设备失败，继续断开："))
      << warnings[0];

  // A vault that was never connected skips the server and still answers null.
  const std::size_t before = requests();
  EXPECT_EQ(device.call("sync_disconnect"), R"({"ok":null})");
  EXPECT_EQ(requests(), before);

  // Locked, the files only on the server cannot be counted: nothing changes.
  EXPECT_EQ(device.call("lock"), R"({"ok":null})");
  EXPECT_EQ(device.call("sync_disconnect"),
            R"({"err":{"code":"locked","message":"保险库已锁定"}})");
}

}  // namespace
}  // namespace qm::app
