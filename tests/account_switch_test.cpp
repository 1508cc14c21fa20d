// A device with a vault of its own moves to an existing account of the test server: its old
// vault goes into a backup folder, the account's vault takes its place with or without the old
// items, and every failure on the way puts the old vault back, unlocked, with the new device
// revoked on the server.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>

#include "account_server.h"
#include "qm/app/sync/account_switch.h"
#include "qm/app/sync/vault_files_move.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/core/vault/vault_sync.h"
#include "sync_app_device.h"
#include "sync_device.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
namespace sync = core::sync;
using test::kEmail;
using test::kPassword;

constexpr std::string_view kOwnPassword = "own vault password";

// Two devices share one server. `first_` registers the account and pushes one note; `device_` is
// the device under test, with a vault of its own, and it is the one that switches. Tests act
// through `device_` and check the server's side with `first_token_`, which belongs to the other
// device and so keeps working whatever happens to the switching one.
class AccountSwitch : public ::testing::Test {
 protected:
  void SetUp() override {
    first_.create();
    first_.add(core::ItemType::kNote, {{"title", "the account's note"}, {"content", "a"}});
    auto client = sync::SyncClient::make(server_.base_url());
    ASSERT_TRUE(client.ok());
    auto session = sync::register_account(*client, first_.ref(), kEmail, kPassword,
                                          *first_.secret_key, std::nullopt, {"first", "linux"});
    ASSERT_TRUE(session.ok()) << session.error().message();
    first_token_ = std::string(session->token.view());
    auto bookkeeping = first_.bookkeeping();
    // This round pushes the account's note to the server. Without it the merging test could not
    // find "the account's note" on the other device.
    ASSERT_TRUE(sync::run_sync(client->with_token(first_token_), bookkeeping).ok());
    secret_key_ = std::string(core::secret_key_to_text(*first_.secret_key).view());
    make_device();
  }

  // This device with a vault of its own, unlocked, never connected.
  void make_device() {
    // The old device is destroyed before its folder is deleted, so that no open vault is left on
    // files that are going away. The tests with a table of cases call this again for each case, so
    // everything from the previous case has to go.
    device_.reset();
    std::error_code ec;
    fs::remove_all(dir_.path() / "data", ec);
    device_.emplace(dir_.path() / "data", server_.base_url());
    fs::create_directories(dir_.path() / "data");
    auto own = core::vault_create(device_->state().vault_path(), std::nullopt, kOwnPassword,
                                  test::kCheapKdf, false);
    ASSERT_TRUE(own.ok());
    // The id is read before the vault is moved into the state below, after which `own` no longer
    // holds it.
    own_account_ = own->vault.account().id;
    ASSERT_TRUE(core::vault_create_item(own->vault, core::ItemType::kNote,
                                        {{"title", "my own note"}, {"content", "b"}})
                    .ok());
    device_->state().install_vault(std::move(own->vault));
    // Both entries lie under the own vault's id. They tell the outcomes apart: a finished switch
    // drops this token but keeps the Secret Key, and a failed one leaves the token in place.
    store(own_account_, "device-token", "stale token");
    store(own_account_, "secret-key", "own secret key");
    (void)device_->take_resets();
    (void)device_->signals().take();
    (void)device_->event_names();
  }
  void TearDown() override {
    device_.reset();
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  // The keystore takes bytes, so the text is viewed as bytes without a copy. The view has to stay
  // valid just for the duration of the call.
  void store(std::string_view scope, std::string_view name, std::string_view value) {
    ASSERT_TRUE(
        device_->keystore()
            .set(scope, name, {reinterpret_cast<const std::uint8_t*>(value.data()), value.size()})
            .ok());
  }
  // Runs the switch as the command the interface calls and returns its raw JSON answer. The Secret
  // Key comes from the member, which is how RefusalsTouchNothing gets a malformed one in.
  std::string switch_to(bool merge, std::string_view password = kPassword) {
    return device_->call(
        "sync_switch_account",
        {{"email", kEmail}, {"password", password}, {"secretKey", secret_key_}, {"merge", merge}});
  }
  // The account's devices as the server lists them to the first device.
  std::size_t account_devices() {
    // The count includes the first device itself: 1 means that it is alone, 2 that the switching
    // device is registered too. A failed listing fails the test and counts as 0, which matches
    // neither.
    auto client = sync::SyncClient::make(server_.base_url());
    auto devices = sync::api_list_devices(client->with_token(first_token_));
    EXPECT_TRUE(devices.ok());
    return devices.ok() ? devices->size() : 0;
  }
  fs::path backups() const { return dir_.path() / "data" / "backups"; }
  std::vector<fs::path> backup_dirs() const {
    std::vector<fs::path> out;
    std::error_code ec;
    // With the error code, a missing backups folder gives an end iterator and so an empty list
    // instead of an exception. The tests rely on this to say that no backup was made.
    for (const auto& entry : fs::directory_iterator(backups(), ec))
      out.push_back(entry.path());
    // Directory iteration has no defined order, so the paths are sorted to keep the result stable.
    std::sort(out.begin(), out.end());
    return out;
  }

  test::AccountServer server_;
  test::SyncDevice first_;
  std::string first_token_;
  std::string secret_key_;
  test::TempDir dir_;
  // Declared after the server and the folder, so it is destroyed before both of them.
  std::optional<AppDevice> device_;
  std::string own_account_;
};

TEST_F(AccountSwitch, MergingKeepsTheOwnItemsBesideTheAccountsAndBacksUpTheOldVault) {
  const std::string answer = switch_to(true);
  const std::vector<fs::path> made = backup_dirs();
  ASSERT_EQ(made.size(), 1u) << answer;
  // The whole answer is compared as text, so the path goes through the JSON writer to get the same
  // quoting and escapes. The 1 imported item is "my own note".
  EXPECT_EQ(answer, R"({"ok":{"imported":1,"skipped_files":0,"backup_dir":)" +
                        nlohmann::json(made[0].string()).dump() + "}}");
  EXPECT_TRUE(made[0].filename().string().starts_with("vault-"));
  EXPECT_TRUE(fs::is_regular_file(made[0] / "vault.db"));

  const std::string account = first_.vault->account().id;
  EXPECT_EQ(device_->open_account_id(), account);
  EXPECT_TRUE(device_->unlocked());
  EXPECT_EQ(device_->titles(), (std::set<std::string>{"the account's note", "my own note"}));

  // Keys: the new account's are kept, the old device token is gone, the old Secret Key stays.
  EXPECT_EQ(device_->stored(account, "secret-key"), secret_key_);
  EXPECT_TRUE(device_->stored(account, "device-token"));
  EXPECT_EQ(device_->stored(own_account_, "device-token"), std::nullopt);
  EXPECT_EQ(device_->stored(own_account_, "secret-key"), "own secret key");

  // make_device emptied the recorders, so what is taken here comes from the switch. The order of
  // the resets is part of the check.
  EXPECT_EQ(device_->take_resets(),
            (std::vector<std::string>{"files", "repos", "secrets", "quota", "agent"}));
  const std::vector<std::string> signals = device_->signals().take();
  ASSERT_GE(signals.size(), 2u);
  // Just the first two signals are fixed, in this order: the realtime connection restarts for the
  // new account before a round is asked for. Further signals may follow.
  EXPECT_EQ(std::vector(signals.begin(), signals.begin() + 2),
            (std::vector<std::string>{"sync_restart_realtime", "sync_now"}));
  const std::vector<std::string> events = device_->event_names();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.front(), "vault-changed");
  EXPECT_TRUE(device_->worker_log().has("info 本机保险库改用账号 " + account + "（原账号 " +
                                        own_account_ + "，并入本机数据），备份在 " +
                                        made[0].string()));
  // The first device and this one, now logged in to the same account.
  EXPECT_EQ(account_devices(), 2u);

  // The merged item is new on the account: the next round pushes it to the server.
  auto dirty = device_->state().with_vault(
      [](core::Vault& vault) { return core::vault_count_dirty(vault); });
  ASSERT_TRUE(dirty.ok());
  EXPECT_TRUE(dirty.value());
}

TEST_F(AccountSwitch, DiscardingLeavesOnlyTheAccountsItemsAndForgetsOldGroupSettings) {
  ASSERT_TRUE(device_->state()
                  .with_settings([](Settings& s) {
                    // Both settings belong to the old vault's situation. They are set to something
                    // other than their cleared values so that the checks at the end can see the
                    // switch reset them.
                    s.api_key_group = "old-group";
                    s.biometric_enabled = true;
                  })
                  .ok());
  const std::string answer = switch_to(false);
  ASSERT_EQ(backup_dirs().size(), 1u) << answer;
  EXPECT_TRUE(answer.starts_with(R"({"ok":{"imported":0,"skipped_files":0,"backup_dir":)"))
      << answer;
  // The new vault is the login's, empty until the round the switch asks for fills it.
  EXPECT_TRUE(device_->titles().empty());
  const std::vector<std::string> signals = device_->signals().take();
  EXPECT_NE(std::find(signals.begin(), signals.end(), "sync_now"), signals.end());
  const Settings settings = device_->state().settings_view();
  EXPECT_EQ(settings.api_key_group, std::nullopt);
  EXPECT_FALSE(settings.biometric_enabled);
  EXPECT_TRUE(device_->worker_log().has("info 本机保险库改用账号 ")) << "logged";
}

// Each case breaks one precondition of the switch. The command has to answer before it sends a
// request, makes a backup or resets a part of the app.
TEST_F(AccountSwitch, RefusalsTouchNothing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string secret_key;  // empty: the account's
    std::string answer;
  };
  const std::vector<Case> cases = {
      {"a malformed Secret Key", [] {}, "QM1-ABC",
       R"({"err":{"code":"secret_key_format","message":"Secret Key 格式不正确"}})"},
      {"a locked vault",
       [this] {
         // Locking leaves the vault in its slot, while the last case empties the slot. The two are
         // told apart in the answers as "locked" and "not_initialized".
         device_->state().with_vault_slot(
             [](std::optional<core::Vault>& slot) { core::vault_lock(*slot); });
       },
       "", R"({"err":{"code":"locked","message":"保险库已锁定"}})"},
      {"a connected vault",
       [this] {
         ASSERT_TRUE(device_->state()
                         .with_vault([](core::Vault& vault) {
                           // Writing the account row directly makes the vault look connected
                           // without a real login, so no request is added to the server's list.
                           return vault.db().exec(
                               "UPDATE account SET server_url = 'http://127.0.0.1:9', "
                               "email = 'x@y.z', device_id = 'device-x'");
                         })
                         .ok());
       },
       "", R"({"err":{"code":"connected","message":"本机保险库已连接同步服务，请先断开同步"}})"},
      {"no vault at all",
       [this] {
         device_->state().with_vault_slot([](std::optional<core::Vault>& slot) { slot.reset(); });
       },
       "", R"({"err":{"code":"not_initialized","message":"本机还没有保险库"}})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_device();
    c.prepare();
    // Counted after `prepare`, so that a difference can come from the switch alone. The file size
    // is taken at the same point for the same reason.
    const std::size_t before = server_.requests().size();
    const auto size = fs::file_size(device_->state().vault_path());
    const std::string account_key = secret_key_;
    if (!c.secret_key.empty())
      secret_key_ = c.secret_key;
    EXPECT_EQ(switch_to(true), c.answer);
    // The member is put back before the checks, since the next case would otherwise log in with
    // the malformed key.
    secret_key_ = account_key;
    EXPECT_EQ(server_.requests().size(), before);
    EXPECT_EQ(fs::file_size(device_->state().vault_path()), size);
    EXPECT_TRUE(backup_dirs().empty());
    EXPECT_TRUE(device_->take_resets().empty());
  }
}

// Each failure after the backup: what the answer says, where the old vault is, what the slot
// holds and whether the server still lists the device the switch logged in as.
TEST_F(AccountSwitch, EveryFailureAfterTheBackupPutsTheOldVaultBack) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    std::string password;
    std::function<void(SwitchStep, const fs::path& backup)> hook;
    std::string code;
    bool old_vault_back;  // at the vault path, reopened and unlocked
  };
  const auto garble_backup = [](SwitchStep step, const fs::path& backup) {
    // By this step the pull has succeeded and the old vault exists in the backup alone. Truncating
    // it there means the files can still be moved back, but what comes back is no database and
    // cannot be opened.
    if (step == SwitchStep::kPulled)
      std::ofstream(backup / "vault.db", std::ios::trunc) << "not a database any more";
  };
  const std::vector<Case> cases = {
      {"login refused", [] {}, "wrong", {}, "invalid_credentials", true},
      {"the pull fails after the login",
       [this] {
         // The login has already registered a device when this answer arrives, so the case also
         // checks that a device which did get in is revoked.
         server_.script({.method = "GET",
                         .path = "/v1/sync",
                         .status = 503,
                         .body = R"({"code":"busy","message":"稍后再试"})"});
       },
       kPassword,
       {},
       "sync",
       true},
      {"the backup no longer opens", [] {}, kPassword, garble_backup, "sync", false},
      {"the merge fails on a damaged file item",
       [this] {
         const std::string blob = "0f0e0d0c-0b0a-4908-8706-050403020100";
         ASSERT_TRUE(device_->state()
                         .with_vault([&](core::Vault& vault) {
                           // The item's key is not a sealed key, while the chunk it names is
                           // written to disk below. The merge therefore meets a damaged item and
                           // not just an absent blob.
                           return core::vault_create_item(vault, core::ItemType::kFile,
                                                          {{"title", "broken.bin"},
                                                           {"chunks", {blob}},
                                                           {"file_key", "not a sealed key"}});
                         })
                         .ok());
         const std::vector<std::uint8_t> bytes(100, 7);
         ASSERT_TRUE(core::blob_write(dir_.path() / "data" / "blobs", blob, bytes).ok());
       },
       kPassword,
       {},
       "sync",
       true},
      {"the move back fails", [] {}, "wrong",
       [this](SwitchStep step, const fs::path&) {
         // The refused login starts the way back, and the file written here occupies the vault
         // path. As a move never replaces a file, the old vault has to stay in the backup. The
         // code reported is then "internal" and no longer that of the refused login.
         if (step == SwitchStep::kMovingBack)
           std::ofstream(device_->state().vault_path()) << "in the way";
       },
       "internal", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_device();
    c.prepare();
    // Read after `prepare`, because the damaged file case adds an item that has to be there again
    // afterwards.
    const std::set<std::string> own_titles = device_->titles();
    auto parsed = core::secret_key_from_text(secret_key_);
    ASSERT_TRUE(parsed.ok());
    fs::path backup;
    // Runs at the steps of the switch and requires exactly one backup folder each time, which
    // proves that the backup comes before the login. An empty `c.hook` means that the case does
    // not interfere.
    const SwitchStepHook hook = [&](SwitchStep step) {
      const std::vector<fs::path> dirs = backup_dirs();
      ASSERT_EQ(dirs.size(), 1u);
      backup = dirs[0];
      if (c.hook)
        c.hook(step, backup);
    };
    test::RecordingLog log;
    // Called directly and not through the command, so that the hook and a separate log can be
    // passed in.
    auto outcome = switch_account(device_->state(), device_->endpoint(), log, kEmail, c.password,
                                  *parsed, true, hook);
    ASSERT_FALSE(outcome.ok());
    EXPECT_EQ(cmd_error_code_text(outcome.error().code), c.code) << outcome.error().message;
    // Just the first device is left. This holds for a refused login too, where no second device
    // was ever registered.
    EXPECT_EQ(account_devices(), 1u) << "the device of the failed switch is revoked";
    if (c.old_vault_back) {
      EXPECT_EQ(device_->open_account_id(), own_account_);
      EXPECT_TRUE(device_->unlocked());
      EXPECT_EQ(device_->titles(), own_titles);
      EXPECT_TRUE(backup_dirs().empty()) << "the emptied backup folder is removed";
    } else if (std::string(c.name) == "the move back fails") {
      ASSERT_EQ(backup_dirs().size(), 1u);
      EXPECT_TRUE(fs::is_regular_file(backup_dirs()[0] / "vault.db")) << "kept in the backup";
      EXPECT_NE(outcome.error().message.find("原保险库在 " + backup_dirs()[0].string()),
                std::string::npos)
          << outcome.error().message;
      EXPECT_TRUE(log.has("error 改用其他账号失败后恢复本机保险库也失败："));
      EXPECT_EQ(device_->open_account_id(), std::nullopt);
    } else {
      // The garbled backup: its files are back at the vault path, but the slot stays empty because
      // they cannot be opened.
      EXPECT_EQ(device_->open_account_id(), std::nullopt) << "what came back does not open";
      EXPECT_TRUE(fs::is_regular_file(device_->state().vault_path()));
    }
    const std::string account = first_.vault->account().id;
    EXPECT_EQ(device_->stored(account, "device-token"), std::nullopt);
    // The old token is dropped on success alone, so a failed switch has to leave it as it was,
    // while nothing may remain under the new account's name.
    EXPECT_EQ(device_->stored(own_account_, "device-token"), "stale token");
    EXPECT_TRUE(device_->take_resets().empty());
  }
}

TEST(VaultFilesMove, RenamesWhatIsThereAndNeverReplaces) {
  test::TempDir dir;
  const fs::path from = dir.path() / "a" / "vault.db";
  fs::create_directories(from.parent_path() / "blobs" / "ab");
  std::ofstream(from) << "db";
  // SQLite's write-ahead log can hold committed changes that are not yet in the main file, so it
  // has to travel with the database.
  std::ofstream(from.string() + "-wal") << "wal";
  std::ofstream(from.parent_path() / "blobs" / "ab" / "blob") << "blob";
  // None of the folders on this path exist yet, so the move has to create them.
  const fs::path to = dir.path() / "b" / "backups" / "vault-1" / "vault.db";

  ASSERT_TRUE(move_vault_files(from, to).ok());
  EXPECT_FALSE(fs::exists(from));
  EXPECT_TRUE(fs::is_regular_file(to));
  EXPECT_TRUE(fs::is_regular_file(to.string() + "-wal"));
  EXPECT_FALSE(fs::exists(to.string() + "-shm")) << "a missing part is skipped";
  EXPECT_TRUE(fs::is_regular_file(to.parent_path() / "blobs" / "ab" / "blob"));

  // Something at the target is never replaced: the move stops there.
  std::ofstream(from) << "new db";
  std::ofstream(to.string() + "-in-the-way");
  auto again = move_vault_files(from, to);
  ASSERT_FALSE(again.ok());
  std::ifstream kept(to);
  std::string text;
  // Reads up to the first blank. Had the target been replaced by "new db", the text would be
  // "new", so "db" proves that the first file is still there.
  kept >> text;
  EXPECT_EQ(text, "db");
  EXPECT_TRUE(fs::exists(from));
  // The backup folder lies beside the vault file, under "backups", and the number given goes into
  // its name unchanged.
  EXPECT_EQ(switch_backup_dir(from, 1765000000123),
            dir.path() / "a" / "backups" / "vault-1765000000123");
  EXPECT_EQ(backup_database_path("/x", "relative"), fs::path("/x/relative"));
}

}  // namespace
}  // namespace qm::app
