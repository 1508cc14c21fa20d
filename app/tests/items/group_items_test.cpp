// Group items on a real vault: finding a group by name, its derived id and the order of a kind.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "qm/app/items/group_items.h"
#include "qm/app/items/item_access.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "vault_test_bed.h"

namespace qm::app {
namespace {

// Runs the group functions on an unlocked vault whose clock the fixture sets. The helpers all go
// through `on_vault`, which runs an operation under the state's `with_vault`, reports a failure
// and hands back the bare value. `ensure` and `groups` use the functions under test, while
// `ok_create` and `group_count` go to the core vault, so that a test can set up or count what the
// group functions would not. The name comparison at the end needs no vault.
class GroupItemsTest : public ::testing::Test {
 protected:
  GroupItemsTest() : bed_() {
    // The vault has to be in its slot first, since the next call reaches through the slot to set
    // the clock.
    bed_.install_prepared(true);
    // Distinct, rising times, so that "newest first" is decided by the order of creation.
    bed_.state().with_vault_slot(
        [this](std::optional<core::Vault>& slot) { slot->set_clock(now_); });
  }

  template <class Op>
  auto on_vault(Op op) {
    // Only for operations that must succeed; a test that expects an error calls the state itself.
    auto r = bed_.state().with_vault(op);
    EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error().message);
    return std::move(r).value();
  }
  std::string ensure(GroupKind kind, std::string_view name) {
    return on_vault([&](core::Vault& v) { return group_ensure(v, kind, name); });
  }
  std::vector<GroupView> groups(GroupKind kind) {
    return on_vault([&](core::Vault& v) { return groups_of_kind(v, kind); });
  }
  std::string ok_create(const nlohmann::json& body) {
    // Creates the item without looking for the name first, so two groups may differ only in case.
    return on_vault([&](core::Vault& v) {
             return core::vault_create_item(v, core::ItemType::kGroup, body);
           })
        .id;
  }
  std::size_t group_count() {
    // Live and trashed items are added up, so a deleted group still counts. The return type is
    // spelled out because the macros return errors and the last line a number.
    return on_vault([](core::Vault& v) -> core::DbResult<std::size_t> {
      QM_TRY_ASSIGN(auto live, core::vault_list_summaries(v, core::ItemType::kGroup));
      QM_TRY_ASSIGN(auto trash, core::vault_list_trash(v));
      return live.size() + trash.size();
    });
  }

  // Every write a millisecond after the one before.
  ManualClock now_{1'700'000'000'001, 1};
  // Declared after the clock, so it is built later and destroyed before it.
  testbed::VaultTestBed bed_;
};

TEST_F(GroupItemsTest, ANameFindsItsGroupWhateverItsCaseAndSpaces) {
  const std::string id = ensure(GroupKind::kApiKey, " Work ");
  // The length is given because the text holds NUL bytes: 5 + 1 + 7 + 1 + 4 = 18. Without it the
  // string would end after "group".
  EXPECT_EQ(id, core::derived_item_id(bed_.account_id(), std::string("group\0api_key\0work", 18)))
      << "the first group of a name takes the id derived from it";
  // U+3000 is the ideographic space, so trimming goes beyond ASCII.
  EXPECT_EQ(ensure(GroupKind::kApiKey, "WORK\u3000"), id);
  EXPECT_EQ(groups(GroupKind::kApiKey), (std::vector<GroupView>{{id, "Work"}}))
      << "stored trimmed, as first typed";
  EXPECT_NE(ensure(GroupKind::kRepo, "work"), id) << "kinds are apart";
  EXPECT_EQ(group_count(), 2u);
}

TEST_F(GroupItemsTest, ATakenDerivedIdGivesARandomOne) {
  const std::string renamed = ensure(GroupKind::kSshKey, "old");
  auto body = on_vault([&](core::Vault& v) { return group_load_checked(v, renamed); });
  ASSERT_TRUE(body.has_value());
  body->body["name"] = "new";
  // The rename changes the body only: the item keeps the id derived from "old".
  ASSERT_TRUE(with_vault_update_item_data(bed_.state(), renamed, body->body).ok());
  const std::string again = ensure(GroupKind::kSshKey, "old");
  EXPECT_NE(again, renamed) << "the old name's id is still held by the renamed group";

  on_vault([&](core::Vault& v) { return core::vault_delete_item(v, again); });
  // Two ids are now out of reach: the renamed group holds the derived one, the trashed group the
  // other.
  const std::string third = ensure(GroupKind::kSshKey, "old");
  EXPECT_NE(third, again) << "a group in the trash is left there";
  EXPECT_EQ(group_count(), 3u);
}

TEST_F(GroupItemsTest, GroupsOfAKindAreSortedByLowerCasedName) {
  const std::string upper = ensure(GroupKind::kRepo, "A");
  const std::string b = ensure(GroupKind::kRepo, "b");
  // group_ensure would find "A" for "a": the second one is created as an item of its own.
  const std::string lower = ok_create({{"name", "a"}, {"kind", "repo"}});
  // The keys are "a", "b" and "a" in order of creation; the later "a" leads its equal.
  EXPECT_EQ(groups(GroupKind::kRepo),
            (std::vector<GroupView>{{lower, "a"}, {upper, "A"}, {b, "b"}}))
      << "equal keys stay newest first";
  EXPECT_TRUE(groups(GroupKind::kApiKey).empty());
}

TEST_F(GroupItemsTest, OnlyGroupsWithAKnownKindPassTheCheck) {
  // An API key with a valid group kind in its body, so only the item type can turn it down.
  const std::string key = on_vault([](core::Vault& v) {
                            return core::vault_create_item(v, core::ItemType::kApiKey,
                                                           {{"name", "k"}, {"kind", "repo"}});
                          }).id;
  const std::string kindless =
      on_vault([](core::Vault& v) {
        return core::vault_create_item(v, core::ItemType::kGroup, {{"name", "g"}});
      }).id;
  EXPECT_FALSE(on_vault([&](core::Vault& v) { return group_load_checked(v, key); }));
  EXPECT_FALSE(on_vault([&](core::Vault& v) { return group_load_checked(v, kindless); }));
  // A wrong item gives an empty result, a missing id an error, so this call does without
  // `on_vault`.
  auto missing = bed_.state().with_vault([](core::Vault& v) { return group_load_checked(v, "x"); });
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().code, ErrorCode::kNotFound);
  EXPECT_FALSE(with_vault_update_item_data(bed_.state(), "x", {{"name", "n"}}).ok());
}

TEST(GroupNameTest, NamesCompareTrimmedAndLowerCased) {
  EXPECT_TRUE(group_name_eq("  Work\t", "work"));
  // The last capital sigma must become ς, not σ, which mapping each letter alone would miss.
  EXPECT_TRUE(group_name_eq("ΣΊΣΥΦΟΣ", "σίσυφος")) << "final sigma by the full mapping";
  EXPECT_FALSE(group_name_eq("work", "wörk"));
}

}  // namespace
}  // namespace qm::app
