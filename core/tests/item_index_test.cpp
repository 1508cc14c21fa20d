#include "qm/core/vault/item_index.h"

#include <gtest/gtest.h>

#include <random>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/transaction.h"
#include "test_vault.h"

namespace qm::core {
namespace {

// A text and a number after it ("t3"), built by appending: GCC 12 warns, wrongly, of an
// overlapping copy in a short literal added to a temporary string.
std::string numbered(std::string_view text, long long number) {
  std::string out(text);
  out += std::to_string(number);
  return out;
}

using json = nlohmann::json;

class ItemIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tv_.emplace(test::make_test_vault(dir_ / "vault.db"));
    vault().set_clock(clock_);
  }
  Vault& vault() { return tv_->vault; }
  std::string add(ItemType type, json body, std::int64_t at) {
    clock_.set_wall(at);
    return vault_create_item(vault(), type, std::move(body))->id;
  }
  static std::vector<std::string> titles(const SummaryList& list) {
    std::vector<std::string> out;
    for (const ItemSummary& s : list)
      out.push_back(s.title);
    return out;
  }

  test::TempDir dir_;
  std::optional<test::TestVault> tv_;
  ManualClock clock_{1};
};

TEST_F(ItemIndexTest, ListingTrashAndTypeFilter) {
  add(ItemType::kNote, {{"title", "old"}}, 10);
  add(ItemType::kNote, {{"title", "same-a"}}, 20);
  add(ItemType::kApiKey, {{"name", "same-b"}}, 20);
  const std::string secret = add(ItemType::kRepoSecret, {{"path", "secret"}}, 30);
  add(ItemType::kGroup, {{"name", "group"}}, 40);
  EXPECT_EQ(titles(*vault_list_summaries(vault(), std::nullopt)),
            (std::vector<std::string>{"same-a", "same-b", "old"}));
  EXPECT_EQ(titles(*vault_list_summaries(vault(), ItemType::kRepoSecret)),
            (std::vector<std::string>{"secret"}));
  clock_.set_wall(50);
  ASSERT_TRUE(vault_delete_item(vault(), secret).ok());
  EXPECT_EQ(titles(*vault_list_trash(vault())), (std::vector<std::string>{"secret"}));
  EXPECT_TRUE(vault_list_summaries(vault(), ItemType::kRepoSecret)->empty());
  EXPECT_TRUE(vault_search(vault(), "secret")->empty());
}

// The order is found a byte of the time at a time: times that differ in their low bytes, in
// their high bytes, or not at all, and before 1970, all come newest first, equal times in the
// order they were added.
TEST_F(ItemIndexTest, ListingOrdersTimesOfEveryMagnitude) {
  const std::int64_t times[] = {
      5, 300, 5, std::int64_t{1} << 40, -7, 300, (std::int64_t{1} << 40) + 1, 0};
  for (std::size_t i = 0; i < std::size(times); ++i)
    add(ItemType::kNote, {{"title", numbered("t", i)}}, times[i]);
  EXPECT_EQ(titles(*vault_list_summaries(vault(), std::nullopt)),
            (std::vector<std::string>{"t6", "t3", "t1", "t5", "t0", "t2", "t7", "t4"}));
}

TEST_F(ItemIndexTest, SearchTermsOrderAndScope) {
  add(ItemType::kNote, {{"title", "my github"}, {"tags", {"Token"}}}, 30);
  add(ItemType::kNote, {{"title", "GitHub backup"}, {"tags", {"token"}}}, 10);
  add(ItemType::kNote, {{"title", "gitlab"}, {"tags", {"token"}}}, 40);
  add(ItemType::kGroup, {{"name", "github token group"}}, 50);
  add(ItemType::kApiKey, {{"name", "key"}, {"key", "sk-abcdefghijklmnopqrstWXYZ"}}, 5);
  EXPECT_EQ(titles(*vault_search(vault(), "GitHub token")),
            (std::vector<std::string>{"GitHub backup", "my github"}));
  EXPECT_EQ(titles(*vault_search(vault(), "wxyz")), (std::vector<std::string>{"key"}));
  EXPECT_TRUE(vault_search(vault(), "klmn")->empty());  // the hidden middle of the key
  for (const char* blank : {"", "  ", "\u3000\u00a0"}) {
    SCOPED_TRACE(blank);
    EXPECT_EQ(titles(*vault_search(vault(), blank)), titles(*vault_list_summaries(vault(), {})));
  }
}

// The search reads texts kept beside the summaries: every change of an entry must reach them,
// through many edits (whose old texts are packed away), the trash and its way back, and removal.
TEST_F(ItemIndexTest, SearchFollowsEveryChangeOfTheIndex) {
  const std::string kept = add(ItemType::kNote, {{"title", "kept"}}, 1);
  const std::string edited = add(ItemType::kNote, {{"title", "edited 0"}, {"tags", {"x"}}}, 2);
  const std::string gone = add(ItemType::kNote, {{"title", "gone"}}, 3);
  for (int i = 1; i <= 300; ++i)
    ASSERT_TRUE(
        vault_update_item(vault(), edited,
                          {{"title", numbered("Edited ", i)}, {"tags", {numbered("Tag", i)}}})
            .ok());
  EXPECT_EQ(titles(*vault_search(vault(), "tag300")), (std::vector<std::string>{"Edited 300"}));
  EXPECT_TRUE(vault_search(vault(), "tag299")->empty());
  EXPECT_TRUE(vault_search(vault(), "x")->empty());
  EXPECT_EQ(titles(*vault_search(vault(), "kept")), (std::vector<std::string>{"kept"}));

  ASSERT_TRUE(vault_set_deleted(vault(), kept, true).ok());
  EXPECT_TRUE(vault_search(vault(), "kept")->empty());
  ASSERT_TRUE(vault_set_deleted(vault(), kept, false).ok());
  EXPECT_EQ(titles(*vault_search(vault(), "kept")), (std::vector<std::string>{"kept"}));

  ASSERT_TRUE(vault_purge_item(vault(), gone).ok());
  EXPECT_TRUE(vault_search(vault(), "gone")->empty());
  // Enough removals to pack the slots: the entries left keep their texts.
  std::vector<std::string> more;
  for (int i = 0; i < 40; ++i)
    more.push_back(add(ItemType::kNote, {{"title", numbered("more ", i)}}, 10 + i));
  for (const std::string& id : more)
    vault_index_remove(vault(), id);
  EXPECT_EQ(titles(*vault_search(vault(), "e")), (std::vector<std::string>{"Edited 300", "kept"}));
}

// A listing shares the index's summaries: whatever changes the index after it, an edit, the trash,
// a removal or a rebuild, leaves the listing as it was when made.
TEST_F(ItemIndexTest, AListingHoldsStillWhileTheIndexChanges) {
  const std::string edited = add(ItemType::kNote, {{"title", "before"}}, 1);
  const std::string trashed = add(ItemType::kNote, {{"title", "trashed"}}, 2);
  const std::string purged = add(ItemType::kNote, {{"title", "purged"}}, 3);
  const SummaryList listed = *vault_list_summaries(vault(), std::nullopt);
  const SummaryList found = *vault_search(vault(), "before");
  std::vector<ItemSummary> copies(listed.begin(), listed.end());

  ASSERT_TRUE(vault_update_item(vault(), edited, {{"title", "after"}}).ok());
  ASSERT_TRUE(vault_set_deleted(vault(), trashed, true).ok());
  ASSERT_TRUE(vault_purge_item(vault(), purged).ok());
  ASSERT_TRUE(vault_refresh_index(vault()).ok());

  EXPECT_EQ(std::vector<ItemSummary>(listed.begin(), listed.end()), copies);
  EXPECT_EQ(titles(found), (std::vector<std::string>{"before"}));
  EXPECT_EQ(titles(*vault_list_summaries(vault(), std::nullopt)),
            (std::vector<std::string>{"after"}));
  const SummaryList trash = *vault_list_trash(vault());
  ASSERT_EQ(trash.size(), 1u);
  EXPECT_TRUE(trash.front().deleted);
  EXPECT_FALSE(copies[1].deleted) << "the trashed entry was listed before it went";
}

TEST(ItemSearchTest, TermsAndText) {
  EXPECT_EQ(item_search_terms(" GitHub\u3000TOKEN\tΟΔΟΣ "),
            (std::vector<std::string>{"github", "token", "οδος"}));
  ItemSummary s;
  s.title = "ΟΔΟΣ";
  s.subtitle = "Sub";
  s.tags = {"T"};
  s.note = NoteSummary{"password_list", {{"1", "Acc", "User", "host.example"}}};
  EXPECT_EQ(item_search_text(s), "οδος sub  t acc user host.example");
}

TEST_F(ItemIndexTest, LockedVaultListsNothing) {
  vault_lock(vault());
  vault_lock(vault());
  EXPECT_EQ(vault_list_summaries(vault(), {}).error().kind(), VaultError::Kind::kLocked);
  EXPECT_EQ(vault_list_trash(vault()).error().kind(), VaultError::Kind::kLocked);
  EXPECT_EQ(vault_search(vault(), "x").error().kind(), VaultError::Kind::kLocked);
  EXPECT_EQ(vault_search(vault(), " ").error().kind(), VaultError::Kind::kLocked);
  EXPECT_EQ(vault_refresh_index(vault()).error().kind(), VaultError::Kind::kLocked);
}

TEST_F(ItemIndexTest, AFailingBuildKeepsTheFormerState) {
  add(ItemType::kNote, {{"title", "a"}}, 1);
  // Another key that opens nothing of this vault: the build fails and the old state stays.
  EXPECT_FALSE(vault_build_index(vault(), *random_key32()).ok());
  ASSERT_TRUE(vault().is_unlocked());
  EXPECT_TRUE(vault().unlocked()->vault_key.equals(tv_->key));
  EXPECT_EQ(vault().unlocked()->index.size(), 1u);
}

// The rows of a large vault are opened in pieces side by side: every row comes into the index
// once, and a row that cannot be opened, wherever it lies, fails the whole build.
TEST_F(ItemIndexTest, ABuildOverManyPiecesHoldsEveryRowOnce) {
  constexpr int kItems = 1000;  // several pieces of rows
  std::vector<std::string> ids;
  ASSERT_TRUE(run_in_transaction(vault().db(), [&]() -> DbResult<void> {
                for (int i = 0; i < kItems; ++i) {
                  QM_TRY_ASSIGN(ItemSummary made, vault_create_item(vault(), ItemType::kNote,
                                                                    {{"title", numbered("t", i)}}));
                  ids.push_back(made.id);
                }
                return {};
              }).ok());
  ASSERT_TRUE(vault_build_index(vault(), tv_->key.clone()).ok());
  const SummaryIndex& index = vault().unlocked()->index;
  ASSERT_EQ(index.size(), std::size_t(kItems));
  for (int i = 0; i < kItems; ++i) {
    const ItemSummary* found = index.find(ids[i]);
    ASSERT_NE(found, nullptr) << i;
    EXPECT_EQ(found->title, numbered("t", i));
  }

  // In storage order, the order the rows were written.
  std::vector<std::string> order;
  index.for_each([&](const ItemSummary& s) { order.push_back(s.id); });
  EXPECT_EQ(order, ids);

  ASSERT_TRUE(db_run(vault().db(), "UPDATE items SET ciphertext = ?1 WHERE id = ?2", Bytes(60, 1),
                     ids[kItems * 3 / 4])
                  .ok());
  EXPECT_EQ(vault_build_index(vault(), tv_->key.clone()).error().kind(), VaultError::Kind::kCrypto);
  EXPECT_EQ(vault().unlocked()->index.size(), std::size_t(kItems));
  // Of two failing rows, the build fails as the first in storage order.
  const auto not_json =
      envelope_seal(tv_->key, aad_item(ids[kItems / 4], "note", 1), as_bytes("{not json"));
  ASSERT_TRUE(not_json.ok());
  ASSERT_TRUE(db_run(vault().db(), "UPDATE items SET ciphertext = ?1 WHERE id = ?2", *not_json,
                     ids[kItems / 4])
                  .ok());
  EXPECT_EQ(vault_build_index(vault(), tv_->key.clone()).error().kind(),
            VaultError::Kind::kCorrupt);
}

// After a random sequence of writes the maintained index equals one rebuilt from the table.
TEST_F(ItemIndexTest, IndexMatchesARebuildAfterRandomWrites) {
  std::mt19937 random(20261215);
  std::vector<std::string> ids;
  const ItemType types[] = {ItemType::kApiKey, ItemType::kNote, ItemType::kFile, ItemType::kGroup};
  for (int step = 0; step < 300; ++step) {
    clock_.set_wall(1000 + static_cast<std::int64_t>(random() % 50));  // many equal times
    const int op = ids.empty() ? 0 : static_cast<int>(random() % 5);
    const std::string& id = ids.empty() ? std::string() : ids[random() % ids.size()];
    json body = {{"name", numbered("n", step)}, {"title", numbered("t", step)}};
    switch (op) {
      case 0:
        ids.push_back(vault_create_item(vault(), types[random() % 4], body)->id);
        break;
      case 1:
        ASSERT_TRUE(vault_update_item(vault(), id, body).ok());
        break;
      case 2:
        ASSERT_TRUE(vault_delete_item(vault(), id).ok());
        break;
      case 3:
        ASSERT_TRUE(vault_restore_item(vault(), id).ok());
        break;
      case 4:
        ASSERT_TRUE(vault_purge_item(vault(), id).ok());
        std::erase(ids, id);
        break;
    }
  }
  auto sorted = [](std::vector<ItemSummary> list) {
    std::sort(list.begin(), list.end(),
              [](const ItemSummary& a, const ItemSummary& b) { return a.id < b.id; });
    return list;
  };
  const std::vector<ItemSummary> maintained = sorted(vault().unlocked()->index.entries());
  ASSERT_TRUE(vault_refresh_index(vault()).ok());
  EXPECT_EQ(maintained, sorted(vault().unlocked()->index.entries()));
  EXPECT_EQ(maintained.size(), ids.size());
}

}  // namespace
}  // namespace qm::core
