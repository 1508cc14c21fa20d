// The "repo-secrets" pass over a real working copy with an injected clock: the state each
// combination of disk, vault and this device's base leads to, with secret_auto on and off, what
// the pass writes and stores, its events and the tray's count.
#include <gtest/gtest.h>

#include "qm/app/sync/device_info.h"
#include "secret_test_bed.h"

namespace qm::app::testbed {
namespace {

using Kind = SecretStateKind;
using qm::test::read_file;

// Prepares secrets in the vault, files in a working copy and a per-device base hash, runs pass(),
// and checks what it recorded, wrote and announced. The base shows which side moved: if it matches
// the vault, the disk changed; if it matches the disk, the vault changed; if it matches neither,
// or is missing, two differing sides conflict. A true result from pass() asks for a retry. Event
// and signal queues are emptied before the step under test, so that setup leaves no traces in
// them.
std::string sha(std::string_view text) {
  return sha256_hex(text);
}

// What the base of a case is before the pass.
enum class Base { kNone, kVault, kDisk, kElse };

// Rows are filled by position, so the optional fields sit at the end; a row that needs a late one
// has to spell out those before it.
struct PassCase {
  std::string name;
  std::string path;
  std::string vault;
  std::optional<std::string> disk;  // none: no file
  Base base;
  Kind with_auto;
  Kind without_auto;
  // With auto on: the disk and vault content after the pass (none: as before).
  std::optional<std::string> disk_after = std::nullopt;
  std::optional<std::string> vault_after = std::nullopt;
  // Compared only when the recorded state is kBlocked.
  std::string reason = {};
  // How far the file's modification time lies behind the injected clock; negative puts it in the
  // future.
  std::int64_t age_ms = 10'000;
  nlohmann::json extra = nlohmann::json::object();
};

std::vector<PassCase> pass_cases() {
  const std::string big(kSecretFileLimit + 1, 'x');
  // Example: in g the base is the hash of "A=1\n", which the vault still holds, while the disk has
  // "A=2\n". Only the disk moved, so with auto on the vault takes "A=2\n"; with auto off the state
  // stays kLocalChanged. Row j is the mirror image and writes "A=3\n" to disk. Row h is like g but
  // 1,000 ms old, too fresh to store, whereas a future time in i does not hold the edit back.
  return {
      {"in step", "a/.env", "A=1\n", "A=1\n", Base::kVault, Kind::kInSync, Kind::kInSync},
      {"base missing", "b/.env", "A=1\n", "A=1\n", Base::kNone, Kind::kInSync, Kind::kInSync},
      {"base stale", "c/.env", "A=1\n", "A=1\n", Base::kElse, Kind::kInSync, Kind::kInSync},
      {"new from another device", "d/deep/.env", "A=1\n", std::nullopt, Base::kNone, Kind::kInSync,
       Kind::kVaultChanged, "A=1\n"},
      {"another device's file git does not ignore", "e/plain.txt", "A=1\n", std::nullopt,
       Base::kNone, Kind::kBlocked, Kind::kVaultChanged, std::nullopt, std::nullopt,
       "没有被 git 忽略，写入后可能被误提交；请加进 .gitignore 或本机排除"},
      {"deleted here", "f/.env", "A=1\n", std::nullopt, Base::kVault, Kind::kLocalDeleted,
       Kind::kLocalDeleted},
      {"edited here", "g/.env", "A=1\n", "A=2\n", Base::kVault, Kind::kInSync, Kind::kLocalChanged,
       std::nullopt, "A=2\n"},
      {"edited here a moment ago", "h/.env", "A=1\n", "A=2\n", Base::kVault, Kind::kLocalChanged,
       Kind::kLocalChanged, std::nullopt, std::nullopt, "", 1'000},
      {"edited here in the future", "i/.env", "A=1\n", "A=2\n", Base::kVault, Kind::kInSync,
       Kind::kLocalChanged, std::nullopt, "A=2\n", "", -60'000},
      {"changed in the vault", "j/.env", "A=3\n", "A=1\n", Base::kDisk, Kind::kInSync,
       Kind::kVaultChanged, "A=3\n"},
      {"both differ without base", "k/.env", "A=1\n", "A=2\n", Base::kNone, Kind::kConflict,
       Kind::kConflict},
      {"both changed", "l/.env", "A=1\n", "A=2\n", Base::kElse, Kind::kConflict, Kind::kConflict},
      {"conflict recorded",
       "m/.env",
       "A=1\n",
       "A=1\n",
       Base::kVault,
       Kind::kVaultConflict,
       Kind::kVaultConflict,
       std::nullopt,
       std::nullopt,
       "",
       10'000,
       {{"conflict", {{"content", "QT05Cg=="}, {"edited_on", "other"}, {"at", 5}}}}},
      {"unsafe path with a conflict",
       "../outside/.env",
       "A=1\n",
       std::nullopt,
       Base::kNone,
       Kind::kBlocked,
       Kind::kBlocked,
       std::nullopt,
       std::nullopt,
       "路径不安全：../outside/.env",
       10'000,
       {{"conflict", {{"content", "QT05Cg=="}}}}},
      {"too large", "n/.env", "A=1\n", big, Base::kVault, Kind::kBlocked, Kind::kBlocked,
       std::nullopt, std::nullopt, "文件超过 256 KB"},
      {"another installation's file",
       "o/.env",
       "A=1\n",
       "MINE=1\n",
       Base::kNone,
       Kind::kOtherDevice,
       Kind::kOtherDevice,
       std::nullopt,
       std::nullopt,
       "",
       10'000,
       {{"scope", "device"}, {"owner_install_id", "someone-else"}}},
  };
}

// The bool parameter is the value of secret_auto, so the same table runs in both modes.
class SecretPassTable : public SecretTest, public ::testing::WithParamInterface<bool> {};

TEST_P(SecretPassTable, EachCombinationOfDiskVaultAndBase) {
  const bool automatic = GetParam();
  ASSERT_TRUE(bed_.state().with_settings([&](Settings& s) { s.secret_auto = automatic; }).ok());
  const std::string repo = working_copy("work");
  const fs::path dir = dir_of(repo);
  std::vector<std::pair<PassCase, std::string>> made;
  // All rows share one repository and one pass, each in its own folder, so a blocked or
  // conflicting row must not stop the others. The loop takes a mutable reference because every
  // case is moved into `made` at its end, after its last use here.
  for (PassCase& c : pass_cases()) {
    const std::string id = stored_secret(repo, c.path, c.vault, c.extra);
    if (c.disk)
      disk(dir / c.path, *c.disk, c.age_ms);
    // kNone stores no base at all. kDisk reads the disk text, so a row using it must have one.
    if (c.base == Base::kVault)
      set_local(id, kSecretBase, sha(c.vault));
    else if (c.base == Base::kDisk)
      set_local(id, kSecretBase, sha(*c.disk));
    else if (c.base == Base::kElse)
      set_local(id, kSecretBase, sha("something else"));
    made.emplace_back(std::move(c), id);
  }
  // A repository that is not cloned on this device.
  const std::string elsewhere = create("git_repo", {{"name", "elsewhere"}, {"url", "file:///x"}});
  const std::string not_cloned = stored_secret(elsewhere, ".env", "A=1\n");
  (void)event_names();

  // Row h is the reason for the retry. With auto off no edit would be stored later either, so
  // there is nothing to wait for.
  EXPECT_EQ(pass(), automatic) << "only an unsettled edit asks for a retry, and only with auto";

  for (const auto& [c, id] : made) {
    SCOPED_TRACE(c.name);
    const auto recorded = state_of(id);
    ASSERT_TRUE(recorded.has_value());
    EXPECT_EQ(recorded->state.kind, automatic ? c.with_auto : c.without_auto);
    // The time comes from the injected clock and is stamped on every row, blocked ones included.
    EXPECT_EQ(recorded->checked_at, wall_.load());
    if (recorded->state.kind == Kind::kBlocked) {
      EXPECT_EQ(recorded->state.reason, c.reason);
    }
    const fs::path file = dir / c.path;
    const std::optional<std::string> disk_now =
        fs::exists(file) ? std::optional(read_file(file)) : std::nullopt;
    // disk_after applies only with auto on; otherwise the file must be exactly as it was set up.
    const std::optional<std::string> disk_expected =
        automatic && c.disk_after ? c.disk_after : c.disk;
    // This path leaves the working copy, so the check after the loop looks for an `outside` folder
    // instead.
    if (c.path != "../outside/.env") {
      EXPECT_EQ(disk_now, disk_expected);
    }
    EXPECT_EQ(vault_content(id), automatic && c.vault_after ? *c.vault_after : c.vault);
    if (automatic && c.disk_after && !c.disk) {
      EXPECT_EQ(mode_of(file), 0600u) << "a file written from the vault is private";
    }
    // The base must equal the hash of what is on disk after the pass. This holds in both modes, so
    // rows b and c have their missing or stale base repaired even with auto off.
    if (recorded->state.kind == Kind::kInSync) {
      EXPECT_EQ(local(id, kSecretBase), sha(disk_now.value_or(""))) << "the base follows";
    }
  }
  EXPECT_EQ(state_of(not_cloned)->state.kind, Kind::kNotCloned);
  EXPECT_FALSE(fs::exists(tmp_ / "outside"));
  EXPECT_TRUE(temp_files(dir).empty());

  const std::vector<std::string> events = event_names();
  // Other events may come between, so only the first and last are fixed: the vault change is
  // announced before the new states. With auto off the vault is not written and the state event
  // stands alone.
  if (automatic) {
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events.front(), "items-changed");
    EXPECT_EQ(events.back(), "secrets-changed");
  } else {
    EXPECT_EQ(events, std::vector<std::string>{"secrets-changed"});
  }
}

INSTANTIATE_TEST_SUITE_P(AutoOnAndOff, SecretPassTable, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "auto" : "manual"; });

TEST_F(SecretTest, AnUnsettledEditIsStoredOnTheRetryAndAQuietPassSaysNothing) {
  const std::string repo = working_copy("work");
  const fs::path file = dir_of(repo) / ".env";
  const std::string id = stored_secret(repo, ".env", "A=1\n");
  disk(file, "A=1\n");
  // The first pass records the state and the base; only after it can a second pass find nothing
  // new.
  ASSERT_FALSE(pass());
  (void)event_names();
  (void)bed_.signals().take();

  EXPECT_FALSE(pass()) << "nothing changed";
  EXPECT_TRUE(event_names().empty());
  EXPECT_TRUE(bed_.signals().take().empty()) << "no tray refresh either";

  // At 500 ms the edit is unsettled: the state and its event change, but the vault keeps the old
  // content until a retry.
  disk(file, "A=2\n", 500);
  EXPECT_TRUE(pass());
  EXPECT_EQ(state_of(id)->state.kind, Kind::kLocalChanged);
  EXPECT_EQ(vault_content(id), "A=1\n");
  EXPECT_EQ(event_names(), std::vector<std::string>{"secrets-changed"});

  // Moves the clock instead of sleeping. The edit is now 3,500 ms old and counts as settled.
  wall_ += 3'000;
  EXPECT_FALSE(pass());
  EXPECT_EQ(state_of(id)->state.kind, Kind::kInSync);
  EXPECT_EQ(vault_content(id), "A=2\n");
  EXPECT_EQ(secret_file_from_item(item(id)).edited_on, device_name());
  EXPECT_EQ(local(id, kSecretBase), sha("A=2\n"));
  // The change notifier's announcement (with its "agent-changed") comes first.
  EXPECT_EQ(event_names(),
            (std::vector<std::string>{"items-changed", "agent-changed", "secrets-changed"}));
}

TEST_F(SecretTest, TheTrayFollowsThePendingCountAndGoneItemsLoseTheirState) {
  const std::string repo = working_copy("work");
  const fs::path dir = dir_of(repo);
  const std::string first = stored_secret(repo, "one/.env", "A=1\n");
  const std::string second = stored_secret(repo, "two/.env", "A=1\n");
  // Neither secret has a base, so differing content makes both conflicts, and both count as
  // pending.
  disk(dir / "one/.env", "A=2\n");
  disk(dir / "two/.env", "A=2\n");
  (void)bed_.signals().take();
  pass();
  EXPECT_EQ(secrets_.hub().pending_count(), 2u);
  // One refresh for the whole pass, although two items became pending.
  EXPECT_EQ(bed_.signals().take(), std::vector<std::string>{"tray_refresh"});

  // Making the disk equal to the vault settles the conflict without a base, so the count drops to
  // 1.
  disk(dir / "one/.env", "A=1\n");
  pass();
  EXPECT_EQ(secrets_.hub().pending_count(), 1u);
  EXPECT_EQ(bed_.signals().take(), std::vector<std::string>{"tray_refresh"});

  // Deleted elsewhere and removed by sync, without untracking here.
  ASSERT_TRUE(bed_.state()
                  .with_vault([&](core::Vault& v) { return core::vault_delete_item(v, second); })
                  .ok());
  (void)event_names();
  // The pass itself drops the state of an item that the vault no longer has, and with it the last
  // pending entry.
  pass();
  EXPECT_FALSE(state_of(second).has_value());
  EXPECT_TRUE(state_of(first).has_value());
  EXPECT_EQ(event_names(), std::vector<std::string>{"secrets-changed"});
  EXPECT_EQ(secrets_.hub().pending_count(), 0u);

  // Locking must not be mistaken for all items being gone: the states stay, no event is sent and
  // no retry is asked for.
  lock();
  EXPECT_FALSE(pass());
  EXPECT_TRUE(state_of(first).has_value()) << "a locked vault keeps the last states";
  EXPECT_TRUE(event_names().empty());
}

TEST_F(SecretTest, APassNeverLosesTheOldFileOrFollowsAFolderSwappedBeforeItsWrite) {
  const std::string repo = working_copy("work");
  const fs::path dir = dir_of(repo);
  const std::string id = stored_secret(repo, "config/.env", "NEW=1\n");
  disk(dir / "config/.env", "OLD=1\n");
  // With the base equal to the disk, only the vault has moved, so the pass decides to overwrite
  // the file and reaches the write that the hook disturbs.
  set_local(id, kSecretBase, sha("OLD=1\n"));

  // The returned text makes the write fail; it ends up in the blocked state's reason, and the old
  // file stays in place.
  fault_ = [](const SecretTarget&) { return std::optional<std::string>("disk full"); };
  pass();
  EXPECT_EQ(state_of(id)->state, (SecretState{Kind::kBlocked, "写入失败：disk full"}));
  EXPECT_EQ(read_file(dir / "config/.env"), "OLD=1\n");
  EXPECT_TRUE(temp_files(dir).empty());

  // The folder becomes a link to a place outside between the decision and the rename.
  const fs::path outside = tmp_ / "outside";
  fs::create_directories(outside);
  // Runs inside the write, after the path was accepted. Returning nothing lets the write continue
  // into the swapped folder, so the outside folder stays empty only if the write does not follow
  // the link.
  fault_ = [&](const SecretTarget&) {
    fs::rename(dir / "config", dir / "config.moved");
    fs::create_directory_symlink(outside, dir / "config");
    return std::optional<std::string>();
  };
  pass();
  EXPECT_TRUE(fs::is_empty(outside));
  // The hook is removed so that the next pass meets the link already in place and reports it as
  // the reason for blocking.
  fault_ = {};
  pass();
  EXPECT_EQ(state_of(id)->state,
            (SecretState{Kind::kBlocked, "路径经过符号链接，不处理：config/.env"}));
  EXPECT_TRUE(fs::is_empty(outside));
}

}  // namespace
}  // namespace qm::app::testbed
