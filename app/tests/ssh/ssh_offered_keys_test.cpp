// The offered SSH keys read from a real vault: which keys are offered under the selected key
// group, in which order, with duplicates dropped; items whose public key does not parse are left
// out; and the SSH key index.
#include "qm/app/ssh/offered_keys.h"

#include <gtest/gtest.h>

#include "qm/app/state/app_state.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/ssh/private_key.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"

namespace qm::app {
namespace {

using qm::test::kCheapKdf;

// Each call generates a new pair and keeps only its public line, so two items share a key only
// when a test passes the same line to both. The check is an EXPECT because a gtest ASSERT cannot
// be used in a function that returns a value.
std::string new_public_line() {
  auto key = ssh::generate_ed25519("test");
  EXPECT_TRUE(key.ok());
  return key->public_key().to_line();
}

// Each test gets its own folder and its own unlocked vault. The tests fill it through group() and
// key(), then read it back through the functions under test, so stored items and their order of
// creation are the only input.
class OfferedKeysTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto created = core::vault_create(dir_ / "vault.db", std::nullopt, "pw", kCheapKdf, false);
    // A fatal failure in SetUp makes gtest skip the test body, so no test goes on to dereference
    // an empty vault_.
    ASSERT_TRUE(created.ok());
    vault_.emplace(std::move(created->vault));
    // Every write a millisecond later than the one before, so the listing order (newest first)
    // is the reverse of the order of creation.
    vault_->set_clock(now_);
  }

  // The returned id, not the name, is what a key's group_id and the selection refer to. A kind
  // other than the default makes a group that does not count as a key group when selected.
  std::string group(const std::string& name, const std::string& kind = "ssh_key") {
    auto s =
        core::vault_create_item(*vault_, core::ItemType::kGroup, {{"name", name}, {"kind", kind}});
    EXPECT_TRUE(s.ok());
    return s->id;
  }

  std::string key(const std::string& name, nlohmann::json body) {
    body["name"] = name;
    // Filled in only when absent, so a test can store a shared line, an empty text or even a
    // number. Keys that leave it out get distinct pairs and are not dropped as duplicates.
    if (!body.contains("public_key"))
      body["public_key"] = new_public_line();
    auto s = core::vault_create_item(*vault_, core::ItemType::kSshKey, body);
    EXPECT_TRUE(s.ok());
    return s->id;
  }

  // Folds order, membership and from_group into one comparable list: a key offered because of the
  // selected group gets a trailing "*", so "Work-a" becomes "Work-a*".
  std::vector<std::string> offered_names(const std::optional<std::string>& selection) {
    auto offered = vault_ssh_offered_keys(*vault_, selection);
    EXPECT_TRUE(offered.ok());
    std::vector<std::string> names;
    for (const auto& k : offered->keys)
      names.push_back(k.name + (k.from_group ? "*" : ""));
    return names;
  }

  // Declared before vault_ because members are destroyed in reverse order: the vault goes before
  // the folder that holds its file.
  test::TempDir dir_{"offered-keys"};
  std::optional<core::Vault> vault_;
  ManualClock now_{1001, 1};
};

TEST_F(OfferedKeysTest, SelectionDecidesWhichKeysAreOfferedAndInWhichOrder) {
  const std::string work = group("Work");
  const std::string home = group("home");
  // Has the same name as the first group but another kind, so a lookup by name alone would confuse
  // the two.
  const std::string repo_group = group("Work", "repo");
  key("beta", {});
  key("Alpha", {});
  key("alpha", {});
  key("work-b", {{"group_id", work}});
  key("Work-a", {{"group_id", work}});
  key("home-key", {{"group_id", home}});
  key("disabled", {{"agent_enabled", false}});
  key("disabled-in-group", {{"group_id", work}, {"agent_enabled", false}});
  key("in-repo-group", {{"group_id", repo_group}});
  // A group_id that matches no group leaves the key among the common ones, which are offered under
  // every selection. The same holds for the key in the repo group.
  key("deleted-group", {{"group_id", "no-such-group"}});

  struct Case {
    const char* name;
    std::optional<std::string> selection;
    std::vector<std::string> offered;
  };
  // Listed newest first, "alpha" comes before "Alpha"; equal lower-cased names keep that order.
  const std::vector<std::string> common = {"alpha", "Alpha", "beta", "deleted-group",
                                           "in-repo-group"};
  // Takes the list by value and appends the common keys, since the selected group's keys come
  // ahead of them whatever their names: "work-b*" stands before "alpha".
  auto with_group = [&](std::vector<std::string> first) {
    first.insert(first.end(), common.begin(), common.end());
    return first;
  };
  const Case kCases[] = {
      {"no_selection_only_common_keys", std::nullopt, common},
      {"work_keys_first", work, with_group({"Work-a*", "work-b*"})},
      {"other_group", home, with_group({"home-key*"})},
      {"selection_names_no_group", std::string("gone"), common},
      {"selection_names_a_repo_group", repo_group, common},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(offered_names(c.selection), c.offered);
  }
}

TEST_F(OfferedKeysTest, RecordsCarryTheStoredMembersAndTheSelectedGroup) {
  const std::string work = group("Work");
  const std::string line = new_public_line();
  const std::string id = key("k", {{"group_id", work},
                                   {"public_key", line},
                                   {"fingerprint", "SHA256:abc"},
                                   {"require_confirm", false}});
  // Leaves out group_id and require_confirm and stores a number as the fingerprint, to reach the
  // fallback of each member.
  const std::string plain = key("plain", {{"fingerprint", 5}});
  auto offered = vault_ssh_offered_keys(*vault_, work);
  ASSERT_TRUE(offered.ok());
  ASSERT_TRUE(offered->group.has_value());
  EXPECT_EQ(offered->group->id, work);
  EXPECT_EQ(offered->group->name, "Work");
  // Must be fatal, because the lines below index both records.
  ASSERT_EQ(offered->keys.size(), 2u);
  const auto& k = offered->keys[0];
  EXPECT_EQ(k.id, id);
  EXPECT_EQ(k.public_key, line);
  EXPECT_EQ(k.fingerprint, "SHA256:abc");
  EXPECT_EQ(k.group_id, work);
  EXPECT_FALSE(k.confirm);
  EXPECT_TRUE(k.from_group);
  const auto& p = offered->keys[1];
  EXPECT_EQ(p.id, plain);
  EXPECT_EQ(p.fingerprint, "");  // not a text
  EXPECT_TRUE(p.confirm);        // absent counts as true
  EXPECT_FALSE(p.group_id.has_value());

  auto none = vault_ssh_offered_keys(*vault_, std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_FALSE(none->group.has_value());
}

TEST_F(OfferedKeysTest, SameKeyPairOfferedOnceAsTheGroupsItem) {
  const std::string work = group("Work");
  const std::string line = new_public_line();
  // The name sorts ahead of "z-in-group", so the other item can win only through its group, not
  // through name order.
  key("a-common", {{"public_key", line}});
  // The same key with another comment is still the same key.
  key("z-in-group",
      {{"public_key", line.substr(0, line.rfind(' ')) + " other"}, {"group_id", work}});
  EXPECT_EQ(offered_names(work), (std::vector<std::string>{"z-in-group*"}));
  // With no selection the group's item is not a candidate, so the common item stands for the pair.
  EXPECT_EQ(offered_names(std::nullopt), (std::vector<std::string>{"a-common"}));
}

// The three bad values fail differently: no text at all, a proper key type followed by invalid
// data, and a value that is not a string. offered_names() also expects success, so one bad item
// must not fail the whole list.
TEST_F(OfferedKeysTest, UnreadablePublicKeysAreLeftOutWithoutError) {
  key("empty", {{"public_key", ""}});
  key("garbled", {{"public_key", "ssh-ed25519 AAAA!!!"}});
  key("not-a-text", {{"public_key", 7}});
  key("good", {});
  EXPECT_EQ(offered_names(std::nullopt), (std::vector<std::string>{"good"}));
}

TEST_F(OfferedKeysTest, TrashedKeysAreNotOffered) {
  const std::string id = key("trashed", {});
  key("kept", {});
  ASSERT_TRUE(core::vault_delete_item(*vault_, id).ok());
  EXPECT_EQ(offered_names(std::nullopt), (std::vector<std::string>{"kept"}));
}

TEST_F(OfferedKeysTest, LockedVaultFailsEveryList) {
  key("k", {});
  // Locking leaves the vault object in place, so both calls still run and have to report the lock
  // as an error rather than return an empty list.
  core::vault_lock(*vault_);
  auto offered = vault_ssh_offered_keys(*vault_, std::nullopt);
  ASSERT_FALSE(offered.ok());
  EXPECT_EQ(offered.error().kind(), core::VaultError::Kind::kLocked);
  auto index = ssh_key_index(*vault_);
  ASSERT_FALSE(index.ok());
  EXPECT_EQ(index.error().kind(), core::VaultError::Kind::kLocked);
}

TEST_F(OfferedKeysTest, KeyIndexListsFingerprintsAndNamesOfEveryKey) {
  key("first", {{"fingerprint", "SHA256:one"}, {"agent_enabled", false}});
  // No fingerprint is stored here, and the index gives an empty text instead of leaving the item
  // out.
  key("second", {{"public_key", "garbled"}});
  auto index = ssh_key_index(*vault_);
  ASSERT_TRUE(index.ok());
  ASSERT_EQ(index->size(), 2u);
  // Newest first; a key that is never offered is still in the index.
  EXPECT_EQ((*index)[0].name, "second");
  EXPECT_EQ((*index)[0].fingerprint, "");
  EXPECT_EQ((*index)[1].name, "first");
  EXPECT_EQ((*index)[1].fingerprint, "SHA256:one");
}

TEST_F(OfferedKeysTest, ThroughTheApplicationStateWithTheStoredSelection) {
  const std::string work = group("Work");
  key("common", {{"private_key", "PRIVATE TEXT"}});
  const std::string in_work = key("in-work", {{"group_id", work}});
  Settings settings = settings_default();
  settings.ssh_key_group = work;
  // The state takes over the vault here, so group() and key(), which write through vault_, must
  // not be called after this line.
  AppState state(dir_.path(), std::move(vault_), settings);

  auto offered = ssh_offered_keys(state);
  ASSERT_TRUE(offered.ok());
  ASSERT_EQ(offered->keys.size(), 2u);
  EXPECT_EQ(offered->keys[0].id, in_work);
  ASSERT_TRUE(offered->group.has_value());
  // An explicit selection wins over the stored one.
  auto none = with_vault_ssh_offered_keys(state, std::nullopt);
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(none->keys.size(), 1u);

  // Index 1 is "common", the one item stored with a private key, since the group's key comes
  // first.
  auto text = with_vault_ssh_private_key(state, offered->keys[1].id);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text->view(), "PRIVATE TEXT");
  // The key in the group has no private key stored; an unknown id is no item.
  for (const std::string& id : {in_work, std::string("no-such-item")}) {
    SCOPED_TRACE(id);
    auto missing = with_vault_ssh_private_key(state, id);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, ErrorCode::kNotFound);
  }

  // The vault now belongs to the state, so it is locked through the state's slot and not through
  // vault_.
  state.with_vault_slot([](std::optional<core::Vault>& v) { core::vault_lock(*v); });
  EXPECT_EQ(ssh_offered_keys(state).error().code, ErrorCode::kLocked);
  // The same id gave kNotFound while the vault was open; a locked vault is reported ahead of
  // anything about the item.
  EXPECT_EQ(with_vault_ssh_private_key(state, in_work).error().code, ErrorCode::kLocked);
}

// A plain TEST, because the fixture would create a vault. Having none is reported with a different
// code than having a locked one.
TEST(OfferedKeysWithoutVault, NoVaultIsNotInitialized) {
  test::TempDir dir{"offered-keys"};
  AppState state(dir.path(), std::nullopt, settings_default());
  EXPECT_EQ(ssh_offered_keys(state).error().code, ErrorCode::kNotInitialized);
  EXPECT_EQ(with_vault_ssh_private_key(state, "x").error().code, ErrorCode::kNotInitialized);
}

}  // namespace
}  // namespace qm::app
