#include "qm/app/about/about_commands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>

#include "qm/app/about/account_removal.h"
#include "qm/app/about/local_wipe.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/state/settings_file.h"
#include "qm/core/crypto/kdf_params.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/vault_keys.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/platform/recording_spawner.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"
#include "recording_log.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
constexpr std::string_view kPassword = "correct horse battery";
using qm::test::kCheapKdf;

using qm::test::RecordingLog;

// Records calls in order and succeeds unless a failure is set. A call is recorded before it fails,
// so refused attempts appear in `calls` too.
struct FakeServer final : AccountRemoval {
  std::vector<std::string> calls;
  std::optional<std::string> revoke_failure;
  std::optional<DeleteRefusal> delete_refusal;
  // The key of the latest delete_account call, kept even when that call is refused.
  std::optional<core::Key32> auth_key;
  Result<void, RevokeError> revoke_device(std::string_view, const core::SyncState& c) override {
    calls.push_back("revoke " + c.device_id);
    if (revoke_failure)
      return fail(RevokeError::server(core::sync::SyncError::network(*revoke_failure)));
    return {};
  }
  Result<void, DeleteRefusal> delete_account(std::string_view, const core::SyncState& c,
                                             const core::Key32& key) override {
    calls.push_back("delete " + c.server_url);
    // Cloned because the caller's key is only borrowed for the call.
    auth_key = key.clone();
    if (delete_refusal)
      return fail(*delete_refusal);
    return {};
  }
};

// A real vault file in a temporary data folder, opened locked into AppState, with its Secret
// Key in an in-memory credential store.
class AboutTest : public ::testing::Test {
 protected:
  // `connected` has an effect only together with `with_vault`. Call it once, before using state,
  // notifier or about, which are null until then.
  void make_state(bool with_vault, bool connected = false) {
    std::optional<core::Vault> vault;
    if (with_vault) {
      {  // the created vault's connection closes before the file is changed and reopened
        auto created =
            core::vault_create(dir / "vault.db", std::nullopt, kPassword, kCheapKdf, false);
        ASSERT_TRUE(created.ok());
        account_id = created.value().vault.account().id;
        auto text = core::secret_key_to_text(created.value().secret_key);
        ASSERT_TRUE(keystore
                        .set(account_id, "secret-key",
                             {reinterpret_cast<const std::uint8_t*>(text.view().data()),
                              text.view().size()})
                        .ok());
        // The value does not matter; the entry is there so that the tests can see a wipe remove
        // it.
        ASSERT_TRUE(keystore.set(account_id, "device-token", std::vector<std::uint8_t>{1}).ok());
      }
      if (connected) {
        // Writes the connection straight into the account row, so the vault looks connected
        // without any server exchange.
        auto db = core::Db::open(dir / "vault.db");
        ASSERT_TRUE(db.ok());
        ASSERT_TRUE(db.value()
                        .exec("UPDATE account SET server_url = 'https://sync.example', "
                              "email = 'me@example.org', device_id = 'device-1'")
                        .ok());
      }
      auto opened = core::vault_open(dir / "vault.db");
      ASSERT_TRUE(opened.ok());
      vault.emplace(std::move(opened).value());
      // Gives the blob folder some content, so a wipe has to remove a tree and not just an empty
      // folder.
      fs::create_directories(dir / "blobs" / "ab");
      std::ofstream(dir / "blobs" / "ab" / "chunk") << "sealed";
    }
    Settings settings = settings_default();
    // Both settings differ from what a wipe must leave behind, so the reset test can see them
    // cleared.
    settings.biometric_enabled = true;
    settings.api_key_group = "group-1";
    state = std::make_unique<AppState>(dir.path(), std::move(vault), settings);
    notifier = std::make_unique<ChangeNotifier>(*state, events, states);
    about = std::make_unique<AboutServices>(
        AboutServices{log_dir, spawner, keystore, biometric, log, wipe_steps(), server});
  }

  // Replaces each subsystem's reset by a note of its name; `steps` then shows which ran and in
  // what order.
  WipeSteps wipe_steps() {
    WipeSteps s;
    // Each closure holds its own copy of the name but refers to the fixture through `this`.
    const auto note = [this](std::string name) { return [this, name] { steps.push_back(name); }; };
    s.remove_ssh_key_files = note("ssh_files");
    s.files_reset = note("files");
    s.repo_hub_reset = note("repo");
    s.secret_hub_reset = note("secrets");
    s.quota_hub_reset = note("quota");
    s.agent_reset = note("agent");
    s.restart_realtime = note("realtime");
    s.webapp_clear_data = note("webapp");
    return s;
  }

  // A non-empty directory in the place of the write-ahead log cannot be removed as a file.
  void block_wal_removal() {
    // The file has to go first: create_directories cannot make a folder where a regular file
    // stands.
    fs::remove(dir / "vault.db-wal");
    fs::create_directories(dir / "vault.db-wal" / "held");
  }

  // Asks about the slot itself, so an open but locked vault counts as present.
  bool vault_present() {
    return state->with_vault_slot([](std::optional<core::Vault>& v) { return v.has_value(); });
  }

  // Takes the recorded events out of the sink while listing them.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : events.take())
      names.push_back(e.name);
    return names;
  }

  qm::test::TempDir dir;
  // Set it before make_state, which hands it to the services; afterwards change about->log_dir.
  std::optional<fs::path> log_dir;
  platform::MemorySecretStore store;
  // Declared after `store`, as members are initialised in this order and the keystore is built on
  // it; `biometric` follows `credentials` for the same reason.
  platform::Keystore keystore{store};
  platform::UnsupportedKeyCredentials credentials;
  platform::BiometricKeys biometric{credentials};
  platform::RecordingSpawner spawner;
  RecordingLog log;
  RecordingEventSink events;
  StateRegistry states;
  FakeServer server;
  std::vector<std::string> steps;
  std::string account_id;
  std::unique_ptr<AppState> state;
  std::unique_ptr<ChangeNotifier> notifier;
  std::unique_ptr<AboutServices> about;
};

// Compared as a whole vector, so a missing, repeated or reordered step fails the test.
const std::vector<std::string> kAllSteps = {"ssh_files", "files", "repo",     "secrets",
                                            "quota",     "agent", "realtime", "webapp"};

TEST_F(AboutTest, AppInfoDescribesTheBuildAndTheFolders) {
  log_dir = dir / "logs";
  make_state(false);
  const AppInfo info = app_info(*state, *about);
  // The program's version, which every User-Agent carries too.
  EXPECT_EQ(info.version, "0.5.0");
  // The short form of a commit id, seven characters.
  EXPECT_EQ(info.commit->size(), 7u);
  EXPECT_EQ(info.os, "linux");
  EXPECT_EQ(info.arch, "x86_64");
  EXPECT_EQ(info.data_dir, dir.path()) << "where the vault file would be, also without one";
  EXPECT_EQ(info.log_dir, dir / "logs");
  EXPECT_FALSE(info.isolated);
  EXPECT_FALSE(info.server.empty());
}

TEST_F(AboutTest, OpenDirOpensExistingFoldersOnly) {
  make_state(true);
  ASSERT_TRUE(app_open_dir(*state, *about, AppDir::kData).ok());
  ASSERT_EQ(spawner.requests().size(), 1u);

  // One answer for both cases below: no log folder configured, and one configured but absent from
  // disk.
  const CmdError missing{ErrorCode::kNotFound, "目录还不存在"};
  auto no_log_folder = app_open_dir(*state, *about, AppDir::kLogs);
  ASSERT_FALSE(no_log_folder.ok());
  EXPECT_EQ(no_log_folder.error(), missing);
  about->log_dir = dir / "logs";  // named but not made yet
  auto absent = app_open_dir(*state, *about, AppDir::kLogs);
  ASSERT_FALSE(absent.ok());
  EXPECT_EQ(absent.error(), missing);

  // Refuses the very program that the first request started, so the test need not know which
  // opener is used.
  spawner.refuse(spawner.requests().front().argv.front());
  auto refused = app_open_dir(*state, *about, AppDir::kData);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::kInternal);
}

TEST_F(AboutTest, ResetAllDataRemovesEverythingOfANeverConnectedVault) {
  make_state(true);
  // Made by hand so that this side file surely exists when the wipe starts.
  std::ofstream(dir / "vault.db-shm") << "x";
  ASSERT_TRUE(reset_all_data(*state, *notifier, *about).ok());
  EXPECT_TRUE(server.calls.empty()) << "a vault never connected has no device to revoke";
  for (const char* name : {"vault.db", "vault.db-wal", "vault.db-shm", "blobs"})
    EXPECT_FALSE(fs::exists(dir / name)) << name;
  EXPECT_FALSE(vault_present());
  EXPECT_FALSE(store.contains(platform::keystore_user(account_id, "secret-key")));
  EXPECT_FALSE(store.contains(platform::keystore_user(account_id, "device-token")));
  // Read back from disk, which shows that the cleared settings were saved and not just changed in
  // memory.
  const Settings saved = settings_load(dir.path(), 0).settings;
  EXPECT_FALSE(saved.biometric_enabled);
  EXPECT_FALSE(saved.api_key_group.has_value());
  EXPECT_EQ(steps, kAllSteps);
  EXPECT_EQ(event_names(), std::vector<std::string>{"vault-changed"});
  EXPECT_TRUE(log.has("info 已清除本机数据（账号 " + account_id + "）"));

  // The vault slot is empty after the first reset, so a second one has nothing to act on.
  auto again = reset_all_data(*state, *notifier, *about);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().code, ErrorCode::kNotInitialized);
}

TEST_F(AboutTest, ResetAllDataRevokesThisDeviceAndGoesOnWhenThatFails) {
  make_state(true, true);
  // The reset still answers ok: a failed revocation becomes a warning, and the local data goes
  // regardless.
  server.revoke_failure = "network down";
  ASSERT_TRUE(reset_all_data(*state, *notifier, *about).ok());
  EXPECT_EQ(server.calls, std::vector<std::string>{"revoke device-1"});
  EXPECT_TRUE(log.has("warn 清除本机数据：注销本设备失败，继续清除：连不上服务器：network down"));
  EXPECT_FALSE(fs::exists(dir / "vault.db"));
}

TEST_F(AboutTest, AFileThatCannotBeRemovedStopsTheWipeBeforeAnythingElse) {
  make_state(true);
  // The blocked file makes the wipe fail in its first stage, the vault's files.
  block_wal_removal();
  auto outcome = reset_all_data(*state, *notifier, *about);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().code, ErrorCode::kInternal);
  EXPECT_TRUE(
      outcome.error().message.starts_with("无法删除 " + (dir / "vault.db-wal").string() + "："));
  // With the Secret Key still stored and no step or event recorded, the wipe is seen to stop
  // before the later stages.
  EXPECT_TRUE(store.contains(platform::keystore_user(account_id, "secret-key")));
  EXPECT_TRUE(steps.empty());
  EXPECT_TRUE(event_names().empty());
}

TEST_F(AboutTest, AnEntryLeftInTheCredentialStoreIsReportedNotHidden) {
  make_state(true);
  // Set after make_state, which needs a working store to save the two entries.
  store.fail_with(platform::SecretStoreError(platform::SecretStoreError::Kind::kPlatformFailure,
                                             "locked collection"));
  auto outcome = reset_all_data(*state, *notifier, *about);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error().code, ErrorCode::kInternal);
  // The message names the entry that stayed behind, so the user can find it.
  EXPECT_NE(outcome.error().message.find("secret-key"), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "vault.db")) << "the rest of the wipe still happened";
  EXPECT_EQ(steps, kAllSteps);
  EXPECT_EQ(event_names(), std::vector<std::string>{"vault-changed"});
  EXPECT_TRUE(log.has("warn 清除本机数据：删除钥匙串条目 secret-key 失败："));
}

TEST_F(AboutTest, DeleteAccountChecksThePasswordFirst) {
  make_state(true);
  // The wrong password is refused before the server or any file is touched, so the same state
  // serves for the second attempt.
  auto wrong = delete_account(*state, *notifier, *about, SecretString("not it"));
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), (CmdError{ErrorCode::kWrongCredentials, "主密码不正确"}));
  EXPECT_TRUE(fs::exists(dir / "vault.db"));
  EXPECT_TRUE(server.calls.empty());

  ASSERT_TRUE(delete_account(*state, *notifier, *about, SecretString(kPassword)).ok());
  EXPECT_TRUE(server.calls.empty()) << "never connected: only the local data goes";
  EXPECT_FALSE(fs::exists(dir / "vault.db"));
  EXPECT_TRUE(log.has("info 已注销账号：没有连接同步服务，只清除了本机数据（账号 " + account_id));
}

TEST_F(AboutTest, DeleteAccountOnTheServerThenLocally) {
  make_state(true, true);

  // Every attempt in this test uses the right password; what changes is how the server answers
  // and, at the end, whether the files can be removed.
  server.delete_refusal = DeleteRefusal{false, CmdError{ErrorCode::kLastAdmin, "last admin"}};
  auto refused = delete_account(*state, *notifier, *about, SecretString(kPassword));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, ErrorCode::kLastAdmin);
  EXPECT_TRUE(fs::exists(dir / "vault.db")) << "a server refusal leaves the device complete";

  // With the first member true the error beside it may stay empty: the command answers
  // kNotConnected itself.
  server.delete_refusal = DeleteRefusal{true, {}};
  auto no_login = delete_account(*state, *notifier, *about, SecretString(kPassword));
  ASSERT_FALSE(no_login.ok());
  EXPECT_EQ(no_login.error().code, ErrorCode::kNotConnected);

  server.delete_refusal.reset();
  // From here the server accepts the deletion while the local wipe fails, which cannot be undone
  // by a retry on the server.
  block_wal_removal();
  auto half = delete_account(*state, *notifier, *about, SecretString(kPassword));
  ASSERT_FALSE(half.ok());
  // A code of its own tells this half-finished state apart from a refusal, where nothing was
  // deleted.
  EXPECT_EQ(half.error().code, ErrorCode::kLocalWipeFailed);
  EXPECT_TRUE(half.error().message.starts_with(
      "服务器上的账号和数据已经删除，但清除本机数据时出错：无法删除 "));
  EXPECT_TRUE(log.has("info 服务器上的账号已注销（https://sync.example，me@example.org，账号 "));
  for (const auto& line : log.lines)
    EXPECT_EQ(line.find("device-1"), std::string::npos) << "no device detail in the log";
}

TEST_F(AboutTest, DeleteAccountSendsTheKeyOfThePassword) {
  make_state(true, true);
  // The Secret Key and the expected key are both obtained before the deletion, which removes the
  // credential entry and the vault file.
  auto secret = core::secret_key_from_text(
      store.load(platform::keystore_user(account_id, "secret-key")).value()->as_text());
  ASSERT_TRUE(secret.ok());
  // Derived from the still locked vault: the password and the Secret Key are enough.
  auto expected = state->with_vault(
      [&](core::Vault& v) { return core::vault_derive_auth_key(v, kPassword, secret.value()); });
  ASSERT_TRUE(expected.ok());
  ASSERT_TRUE(delete_account(*state, *notifier, *about, SecretString(kPassword)).ok());
  ASSERT_TRUE(server.auth_key.has_value());
  // Compares the bytes received by the server with those derived above, so a key made from other
  // inputs would show.
  EXPECT_TRUE(std::equal(server.auth_key->view().begin(), server.auth_key->view().end(),
                         expected.value().view().begin()));
  EXPECT_FALSE(fs::exists(dir / "vault.db"));
  EXPECT_TRUE(log.has("info 已注销账号，本机数据已清除（账号 " + account_id + "）"));
}

}  // namespace
}  // namespace qm::app
