// The sync page's commands against the test server: a vault connects and registers, the page
// reads its connection, devices, invitations and users, and disconnects; every refusal is
// answered before anything reaches the server or changes the vault.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "../app/tests/support/recording_log.h"
#include "account_server.h"
#include "qm/app/command/invoke.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_commands.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_hub.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/vault/item_store.h"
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

// The memory store, refusing writes, reads or deletions while told to, each on its own.
class WriteRefusingStore final : public platform::SecretStore {
 public:
  Result<void, platform::SecretStoreError> store(std::string_view user,
                                                 std::span<const std::uint8_t> value) override {
    // The refusal comes before the memory store is touched, so an entry saved earlier keeps its
    // value.
    if (refuse_writes)
      return fail(refusal());
    return memory.store(user, value);
  }
  Result<std::optional<SecretBytes>, platform::SecretStoreError> load(
      std::string_view user) override {
    // A refused read is an error, which differs from an entry that does not exist: that one is a
    // success holding an empty optional.
    if (refuse_reads)
      return fail(refusal());
    return memory.load(user);
  }
  Result<void, platform::SecretStoreError> remove(std::string_view user) override {
    // After a refused removal the entry is still there, which the last case of the failing
    // disconnections relies on.
    if (refuse_removes)
      return fail(refusal());
    return memory.remove(user);
  }

  // Public so that has_token() can look at the entries directly, whatever is being refused at the
  // time.
  platform::MemorySecretStore memory;
  // Atomic because a test sets the flags from its own thread while a command or the worker may be
  // using the store on another.
  std::atomic<bool> refuse_writes{false};
  std::atomic<bool> refuse_reads{false};
  std::atomic<bool> refuse_removes{false};

 private:
  // Commands quote this detail in their answers, as "Platform secure storage failure: locked
  // collection"; changing it means changing the expected texts below.
  static platform::SecretStoreError refusal() {
    return {platform::SecretStoreError::Kind::kPlatformFailure, "locked collection"};
  }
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
    // Has to come before create_vault(), since the derivation cost is fixed when the vault is
    // made.
    state_.set_new_vault_kdf(test::kCheapKdf);
    signals_.register_all(backend_.states());
    auto& states = backend_.states();
    states.manage<AppState>(state_);
    states.manage<ChangeNotifier>(notifier_);
    states.manage<VaultServices>(services_);
    states.manage<SyncEndpoint>(endpoint_);
    // Built in the body because the hub takes the states and the recorders, which are set up by
    // then. It is registered only after its thread has started.
    sync_ = std::make_unique<SyncHub>(
        SyncRoundDeps{state_, keystore_, backend_.events(), states, worker_log_});
    EXPECT_TRUE(sync_->start(threads_).ok());
    states.manage<SyncHub>(*sync_);
  }
  // Ends the runtime's work before any member is destroyed, since that work may still use the
  // state and the services.
  ~SyncPageDevice() { backend_.runtime().drain(); }

  void create_vault() {
    // A failed ASSERT leaves only this function, not the test that called it. The answer is
    // compared up to the secret key, which differs from run to run.
    ASSERT_TRUE(call("create_vault",
                     {{"password", kPassword}, {"email", nullptr}, {"withRecoveryCode", false}})
                    .starts_with(R"({"ok":{"secret_key":)"));
    // Signals and events of the creation are dropped, so a test sees only what its own commands
    // cause.
    take_signals();
    (void)backend_.events().take();
  }
  // Without an invitation the member is still sent, as null. The password is the one create_vault
  // used, so the check of the master password passes.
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
    // A missing "ok" is recorded as a failure and null is returned. Since null is also a valid
    // answer of several commands, comparing with it is not enough without the EXPECT.
    const json answer = json::parse(call(name, payload));
    EXPECT_TRUE(answer.contains("ok")) << name << ": " << answer.dump();
    return answer.value("ok", json());
  }

  std::vector<std::string> take_signals() { return signals_.take(); }
  // Empties the record, so a later call reports only newer events.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : backend_.events().take())
      names.push_back(std::move(e.name));
    return names;
  }
  std::string account_id() {
    // Reads the slot without checking it, so it must follow create_vault(). A locked vault still
    // has its id.
    return state_.with_vault_slot([](std::optional<core::Vault>& v) { return v->account().id; });
  }
  bool has_token() {
    // Entries are keyed as the account id, a slash and the entry's name. Asking the memory store
    // and not the keystore gives the right answer even with refuse_reads set.
    return store_.memory.contains(account_id() + "/" +
                                  std::string(platform::keystore_entries::kDeviceToken));
  }
  std::vector<std::string> warnings() { return log_.take(); }
  WriteRefusingStore& store() { return store_; }
  AppState& state() { return state_; }

 private:
  // Declared first, so the folder is removed last, once nothing holds the vault file in it any
  // more.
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
  std::unique_ptr<SyncHub> sync_;
  shell::ThreadSet threads_;  // last: joined before the states the rounds reach
};

class SyncCommands : public ::testing::Test {
 protected:
  // Runs after every test of the fixture, even one that an ASSERT ended early. It covers server_
  // alone, so a test with servers of its own has to repeat the loop.
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }
  std::size_t requests() const { return server_.requests().size(); }
  std::size_t requests_to(std::string_view method, std::string_view prefix) const {
    // The log is copied into a local, because both iterators must come from the same vector.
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

  // Compared as text, so the order of the members is checked as well. Before connecting, the
  // default server is known while remote is null and the phase is "off".
  EXPECT_EQ(device.call("sync_info"),
            R"({"ok":{"default_server":")" + server_.base_url() +
                R"(","remote":null,"status":{"phase":"off","last_sync_at":null,)"
                R"("message":null,"last_conflicts":0,"realtime":false}}})");

  // Registering with an invitation of blanks alone: the first account of the server, its
  // administrator. The worker is told in order, then the views.
  EXPECT_EQ(device.connect("register", "  "), R"({"ok":null})");
  const std::vector<std::string> signals = device.take_signals();
  // Only the first two signals are fixed, restart before sync; more may follow.
  ASSERT_GE(signals.size(), 2u);
  EXPECT_EQ(std::vector(signals.begin(), signals.begin() + 2),
            (std::vector<std::string>{"sync_restart_realtime", "sync_now"}));
  EXPECT_EQ(device.event_names().front(), "vault-changed");
  EXPECT_TRUE(device.has_token());

  const json remote = device.ok("sync_info")["remote"];
  std::vector<std::string> keys;
  // The plain json type sorts its keys, which would hide the order. ordered_json keeps the members
  // as the answer wrote them.
  const auto ordered = nlohmann::ordered_json::parse(device.call("sync_info"));
  for (const auto& [key, value] : ordered["ok"]["remote"].items())
    keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"server_url", "email", "device_id", "role",
                                            "last_seen_revision", "last_sync_at"}));
  EXPECT_EQ(remote["server_url"], server_.base_url());
  EXPECT_EQ(remote["email"], kEmail);
  EXPECT_EQ(remote["role"], "admin");
  // Still null after connecting: the "sync_now" signal went to the recorder, so no round has run.
  EXPECT_EQ(remote["last_sync_at"], nullptr);

  const json devices = device.ok("list_devices");
  ASSERT_EQ(devices.size(), 1u);
  // The id kept in the vault and the one the server lists have to be the same, since disconnecting
  // revokes the device by that id.
  EXPECT_EQ(devices[0]["id"], remote["device_id"]);
  EXPECT_EQ(devices[0]["platform"], "linux");
  EXPECT_EQ(devices[0]["current"], true);

  // Invitations: the created one carries its code once; the list withholds it.
  const json invite = device.ok("admin_create_invite", {{"note", "给爸爸"}});
  EXPECT_TRUE(invite["code"].is_string());
  EXPECT_EQ(invite["note"], "给爸爸");
  EXPECT_EQ(invite["used_by_email"], nullptr);
  EXPECT_EQ(invite["used_at"], nullptr);
  // A null note is accepted and comes back as null. This second invitation exists so that the
  // deletion below has one to remove and one to leave, taking the list from 2 to 1.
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
  // Searches from the end for the latest PATCH. The command was refused, yet its body was logged,
  // so the form of the request can still be checked.
  const auto patch = std::find_if(seen.rbegin(), seen.rend(),
                                  [](const test::LoggedRequest& r) { return r.method == "PATCH"; });
  ASSERT_NE(patch, seen.rend());
  EXPECT_EQ(patch->body_text(), R"({"disabled":null,"quota_bytes":null})");

  // Disconnecting revokes this device on the server, forgets the connection and the token.
  EXPECT_EQ(device.call("sync_disconnect"), R"({"ok":null})");
  // Exactly one revoke: it is neither left out nor repeated.
  EXPECT_EQ(requests_to("DELETE", "/v1/devices/"), 1u);
  EXPECT_EQ(device.ok("sync_info")["remote"], nullptr);
  EXPECT_FALSE(device.has_token());
  // Signals were last taken after the registration, so finding the restart in front also shows
  // that the commands in between told the worker nothing.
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
  // The count is compared again after the calls: an unconnected vault has to be refused on this
  // side.
  const std::size_t before = requests();
  for (const char* name : {"list_devices", "admin_stats", "admin_list_users", "admin_list_invites"})
    EXPECT_EQ(device.call(name), not_connected) << name;
  EXPECT_EQ(device.call("admin_create_invite", {{"note", nullptr}}), not_connected);
  EXPECT_EQ(device.call("revoke_device", {{"id", "abc-DEF_123"}}), not_connected);
  EXPECT_EQ(requests(), before);

  ASSERT_EQ(device.connect("register"), R"({"ok":null})");
  // Comparing totals works because the worker runs no round here, so no request comes from the
  // background.
  const std::size_t connected = requests();
  struct Case {
    const char* command;
    json args;
    // Compared as a prefix. Refusals with a fixed text are written out, while those for a wrong
    // type or a missing argument ask only for an error.
    std::string answer_part;
  };
  // Left open at the end on purpose, so whatever follows these words in the answer is not
  // compared.
  const std::string bad_id = R"({"err":{"code":"bad_request","message":"参数 id 格式不正确)";
  // The ids cover a path that climbs out, an empty one, one character over the limit of 128, and
  // the characters "?", "#" and blank. A negative quota has its own message; a fraction or a word
  // in place of a flag already fails when the arguments are read.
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
  // Reads the login part of the account row. Comparing its values before and after shows whether a
  // refused connection left a trace.
  auto connection = [&] {
    return device.state().with_vault([](core::Vault& v) { return core::vault_account_login(v); });
  };
  const core::AccountLogin unconnected = *connection();

  // Without the stored Secret Key nothing is sent.
  const std::string secret_key_entry =
      device.account_id() + "/" + std::string(platform::keystore_entries::kSecretKey);
  {
    // A second keystore over the same store, so what it removes is gone for the device as well.
    platform::Keystore keystore(device.store());
    auto saved = keystore.get(device.account_id(), platform::keystore_entries::kSecretKey);
    ASSERT_TRUE(saved.ok() && saved->has_value());
    // Copied out before the removal, because the entry is put back unchanged at the end of the
    // block and the registration further down needs it.
    const std::string text((*saved)->as_text());
    ASSERT_TRUE(keystore.remove(device.account_id(), platform::keystore_entries::kSecretKey).ok());
    const std::size_t before = requests();
    EXPECT_EQ(
        device.connect("register"),
        R"({"err":{"code":"secret_key_missing","message":"本机没有保存 Secret Key，请输入恢复包上的 Secret Key"}})");
    // The key is looked up before the server is asked, so the count stays the same.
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
  // The one DELETE is the undoing on the server, so no device stays registered there without a
  // token here.
  EXPECT_EQ(requests_to("DELETE", "/v1/devices/"), 1u);
  // A connection that was taken back must look as if nothing happened: neither the worker nor the
  // views are told.
  EXPECT_TRUE(device.take_signals().empty());
  EXPECT_TRUE(device.event_names().empty());
}

TEST_F(SyncCommands, DisconnectGoesOnWhenTheServerRefusesTheRevoke) {
  SyncPageDevice device(server_.base_url());
  device.create_vault();
  ASSERT_EQ(device.connect("register"), R"({"ok":null})");
  // Applies to a DELETE under this path, so the registration before it and the other commands are
  // unaffected.
  server_.script({.method = "DELETE",
                  .path = "/v1/devices/",
                  .status = 503,
                  .reason = "Service Unavailable",
                  .body = "busy"});
  // The revoke is a best effort. Its failure becomes a warning, and the local connection and the
  // token are dropped all the same.
  EXPECT_EQ(device.call("sync_disconnect"), R"({"ok":null})");
  EXPECT_EQ(device.ok("sync_info")["remote"], nullptr);
  EXPECT_FALSE(device.has_token());
  // Taking the warnings empties the log, so they are kept in a local to be counted and then read.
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

// The fixture's counter looks only at server_; this one takes the server, for tests that start one
// per case.
std::size_t revokes_seen(const test::AccountServer& server) {
  const std::vector<test::LoggedRequest> seen = server.requests();
  return std::count_if(seen.begin(), seen.end(), [](const test::LoggedRequest& r) {
    return r.method == "DELETE" && r.target.starts_with("/v1/devices/");
  });
}

bool names_a_server(SyncPageDevice& device) {
  auto state = device.state().with_vault([](core::Vault& v) { return core::vault_sync_state(v); });
  // A failed read also counts as not connected. The locked case below expects true, so the
  // connection can be read without unlocking the vault.
  return state.ok() && state->has_value();
}

// Each step of the disconnection that can fail, with what the steps before it did: refusals
// before the server step change nothing; after the revoke, a store that cannot forget keeps the
// local connection and its token, and a refused deletion of the token leaves the vault
// disconnected with the entry still stored.
TEST_F(SyncCommands, EachFailingStepOfDisconnectLeavesWhatTheStepsBeforeItDid) {
  struct Case {
    const char* what;
    // Runs on a device that is already connected, just before the disconnection, and sets up one
    // obstacle.
    std::function<void(SyncPageDevice&)> make_it_fail;
    std::string answer;
    // The three last fields tell how far the command got. 0, true, true means it stopped before
    // the server; 1, true, true means it stopped after the revoke; 1, false, true means only the
    // token was left to delete.
    std::size_t revokes;
    bool connected;
    bool token;
  };
  const Case cases[] = {
      {"locked", [](SyncPageDevice& d) { EXPECT_EQ(d.call("lock"), R"({"ok":null})"); },
       R"({"err":{"code":"locked","message":"保险库已锁定"}})", 0, true, true},
      {"a file whose content is only on the server",
       [](SyncPageDevice& d) {
         // The item names a chunk whose content was never saved on this device, so it counts as
         // one file only on the server. That is the 1 in the expected answer.
         const nlohmann::json body = {{"name", "far.bin"},
                                      {"chunks", {"01234567-89ab-cdef-0123-456789abcdef"}}};
         EXPECT_TRUE(d.state()
                         .with_vault([&](core::Vault& v) {
                           return core::vault_create_item(v, core::ItemType::kFile, body);
                         })
                         .ok());
       },
       R"({"err":{"code":"remote_only_files","message":"还有 1 个文件只在服务器上。断开前请在文件保险箱里把它们标记为“离线可用”并等下载完成，否则断开后将无法打开"}})",
       0, true, true},
      {"the store cannot forget the connection",
       [](SyncPageDevice& d) {
         EXPECT_TRUE(
             d.state()
                 .with_vault([](core::Vault& v) {
                   // SQLite runs this trigger only for an update that sets server_url to NULL, so
                   // other changes to the row still work. RAISE(ABORT) undoes the statement, and
                   // its word "refused" is what ends the expected message.
                   return v.db().exec(
                       "CREATE TRIGGER refuse_forget BEFORE UPDATE OF server_url ON account "
                       "WHEN NEW.server_url IS NULL BEGIN SELECT RAISE(ABORT, 'refused'); END");
                 })
                 .ok());
       },
       R"({"err":{"code":"internal","message":"数据库错误：refused"}})", 1, true, true},
      {"the credential store refuses to delete the token",
       [](SyncPageDevice& d) { d.store().refuse_removes = true; },
       R"({"err":{"code":"keystore","message":"系统密钥库错误：Platform secure storage failure: locked collection"}})",
       1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh server for each case lets the count of revokes start at zero, and makes each device
    // the first account, which may register without an invitation.
    test::AccountServer server;
    SyncPageDevice device(server.base_url());
    device.create_vault();
    ASSERT_EQ(device.connect("register"), R"({"ok":null})");
    // Comes before the records are emptied, because the preparation itself, such as "lock", may
    // raise events that do not belong to the disconnection.
    c.make_it_fail(device);
    (void)device.take_signals();
    (void)device.event_names();
    EXPECT_EQ(device.call("sync_disconnect"), c.answer);
    EXPECT_EQ(revokes_seen(server), c.revokes);
    EXPECT_EQ(names_a_server(device), c.connected);
    EXPECT_EQ(device.has_token(), c.token);
    EXPECT_TRUE(device.take_signals().empty()) << "the worker is told only after a success";
    EXPECT_TRUE(device.event_names().empty());
    for (const auto& v : server.violations())
      ADD_FAILURE() << v;
  }
}

// Each step of the connection that can fail leaves the vault's account row as it was and stores
// no token; the refusals of this device come before any request.
TEST_F(SyncCommands, EachFailingStepOfConnectLeavesTheVaultUnconnected) {
  // Registers the shared e-mail first, so the logins below meet an account that exists and belongs
  // to another vault.
  SyncPageDevice elsewhere(server_.base_url());
  elsewhere.create_vault();
  ASSERT_EQ(elsewhere.connect("register"), R"({"ok":null})");
  struct Case {
    const char* what;
    std::function<void(SyncPageDevice&)> make_it_fail;
    std::string password;
    std::string answer;
    // Tells a refusal made on this device from one that needed the server's answer.
    bool reaches_server;
  };
  const std::string store_failure =
      R"({"err":{"code":"keystore","message":"系统密钥库错误：Platform secure storage failure: locked collection"}})";
  const Case cases[] = {
      {"the stored Secret Key is damaged",
       [](SyncPageDevice& d) {
         // Takes the place of the stored Secret Key. An entry that is present but unreadable as a
         // key has its own error code, apart from that of a missing one.
         const std::string damaged = "QM1-not-a-key";
         platform::Keystore keystore(d.store());
         EXPECT_TRUE(
             keystore
                 .set(d.account_id(), platform::keystore_entries::kSecretKey,
                      {reinterpret_cast<const std::uint8_t*>(damaged.data()), damaged.size()})
                 .ok());
       },
       kPassword, R"({"err":{"code":"secret_key_format","message":"本机保存的 Secret Key 损坏"}})",
       false},
      {"the credential store cannot be read",
       [](SyncPageDevice& d) { d.store().refuse_reads = true; }, kPassword, store_failure, false},
      {"the account is another vault's", [](SyncPageDevice&) {}, kPassword,
       R"({"err":{"code":"account_mismatch",)", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case has a new vault with its own account id, but all share server_, where the account
    // of `elsewhere` is registered.
    SyncPageDevice device(server_.base_url());
    device.create_vault();
    const auto login = [&] {
      return device.state().with_vault([](core::Vault& v) { return core::vault_account_login(v); });
    };
    // Taken before the obstacle is set up, and dereferenced unchecked: a vault that was just
    // created can be read.
    const core::AccountLogin before = *login();
    c.make_it_fail(device);
    const std::size_t requests_before = requests();
    const std::string answer = device.call(
        "sync_connect",
        {{"email", kEmail}, {"password", c.password}, {"inviteCode", nullptr}, {"mode", "login"}});
    device.store().refuse_reads = false;
    // Compared as a prefix, because the mismatch case gives only the start of its answer.
    EXPECT_TRUE(answer.starts_with(c.answer)) << answer;
    // Only whether a request was made is checked, not how many, so the login may take several
    // steps.
    EXPECT_EQ(requests() > requests_before, c.reaches_server);
    EXPECT_EQ(*login(), before);
    EXPECT_FALSE(device.has_token());
    EXPECT_TRUE(device.take_signals().empty());
  }

  // The account's own vault, disconnected, with a wrong master password: refused here.
  ASSERT_EQ(elsewhere.call("sync_disconnect"), R"({"ok":null})");
  EXPECT_EQ(
      elsewhere.call("sync_connect", {{"email", kEmail},
                                      {"password", "not the password"},
                                      {"inviteCode", nullptr},
                                      {"mode", "login"}}),
      R"({"err":{"code":"invalid_credentials","message":"主密码不正确：这里要输入本机保险库的主密码"}})");
  // The connection was already dropped by the disconnect above; the failed login must not bring it
  // or the token back.
  EXPECT_FALSE(names_a_server(elsewhere));
  EXPECT_FALSE(elsewhere.has_token());

  // Without a vault there is nothing to connect, and nothing is asked of the server.
  SyncPageDevice empty(server_.base_url());
  const std::size_t requests_before = requests();
  // create_vault was not called, so the slot is empty. That is checked before the credentials are
  // used, and the count of requests stays as it was.
  EXPECT_EQ(empty.connect("login"),
            R"({"err":{"code":"not_initialized","message":"本地保险库尚未创建"}})");
  EXPECT_EQ(requests(), requests_before);

  // A server that cannot be reached is "network", and the vault stays as it was.
  SyncPageDevice unreachable("http://127.0.0.1:1");
  // Creating a vault needs no server, so this works with an address where nothing is expected to
  // listen. Only the login then fails, and it leaves neither a connection nor a token.
  unreachable.create_vault();
  EXPECT_TRUE(unreachable.connect("login").starts_with(R"({"err":{"code":"network",)"));
  EXPECT_FALSE(names_a_server(unreachable));
  EXPECT_FALSE(unreachable.has_token());
}

}  // namespace
}  // namespace qm::app
