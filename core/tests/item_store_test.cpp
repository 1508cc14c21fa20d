/*
 * Exercises the item functions of a vault against a real database file, looking at every step from
 * up to three sides: the calls' results, the in-memory index of the unlocked vault, and the raw
 * rows. The items under test are made through the vault functions, then rows are altered by SQL,
 * either through the vault's own handle or by file path, to set up states those functions would
 * not produce. A settable clock supplies the times that the rows and history carry. Many cases
 * check that a refused or failing call leaves both rows and index as they were. Two tests at the
 * end need no vault and pin down derived item ids and blob file names.
 */
#include "qm/core/vault/item_store.h"

#include <gtest/gtest.h>

#include <random>

#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/item_codec.h"
#include "qm/core/vault/item_index.h"
#include "raw_sqlite.h"
#include "test_vault.h"

namespace qm::core {
namespace {

using namespace test::vault_test_names;

// Relies on the base fixture for the open vault, its clock, the file path and the one-value query
// helper. The vault is unlocked when a test starts, so tests that need the locked state call
// vault_lock themselves.
class ItemStoreTest : public test::VaultFileTest {
 protected:
  // A failed creation is recorded but does not stop the test, since a function that returns a
  // value cannot use ASSERT. The empty id it then returns makes the later lookups fail too.
  std::string create(ItemType type, json body) {
    auto s = vault_create_item(vault(), type, std::move(body));
    EXPECT_TRUE(s.ok());
    return s.ok() ? s->id : std::string();
  }
  // Returns a copy, so a result held across an update keeps the old entries; call it again after a
  // change. It dereferences the unlocked state and must not be called after vault_lock.
  std::vector<ItemSummary> index() { return vault().unlocked()->index.entries(); }
};

TEST_F(ItemStoreTest, CreateGetAndFields) {
  const std::string id = create(ItemType::kApiKey, {{"name", "n"}, {"key", "k"}, {"n", 5}});
  // A textual UUID has 36 characters, and position 14, just after the second hyphen (8 + 1 + 4 +
  // 1), holds the version digit. So new items get version 7 ids.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '7');
  // The columns run together as text: revision 0, deleted 0, dirty 1, updated_at 1000. The last
  // shows that the test clock starts at 1000.
  EXPECT_EQ(query("SELECT revision || deleted || dirty || updated_at FROM items"), "0011000");
  const auto item = vault_get_item(vault(), id);
  ASSERT_TRUE(item.ok());
  EXPECT_EQ(item->body, (json{{"name", "n"}, {"key", "k"}, {"n", 5}}));
  EXPECT_EQ(vault_get_item_field(vault(), id, "key")->view(), "k");
  // "n" is present but holds the number 5, and the field getter hands out texts. It answers as for
  // an absent member, so a caller cannot tell the two apart by the error kind.
  for (const char* field : {"n", "missing"}) {
    SCOPED_TRACE(field);
    EXPECT_EQ(vault_get_item_field(vault(), id, field).error().kind(), VK::kItemNotFound);
  }
  EXPECT_EQ(vault_get_item(vault(), "nope").error().kind(), VK::kItemNotFound);
  ASSERT_EQ(index().size(), 1u);
  EXPECT_EQ(index()[0].title, "n");
}

TEST_F(ItemStoreTest, ADuplicateIdFailsAndLeavesTheIndex) {
  ASSERT_TRUE(vault_insert_item(vault(), "x", ItemType::kNote, {{"title", "a"}}).ok());
  const auto again = vault_insert_item(vault(), "x", ItemType::kNote, {{"title", "b"}});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().kind(), VK::kDatabase);
  // One entry with the old title shows that the index was neither extended nor overwritten by the
  // insertion the database refused.
  ASSERT_EQ(index().size(), 1u);
  EXPECT_EQ(index()[0].title, "a");
}

TEST_F(ItemStoreTest, ElevenUpdatesKeepTenHistoryRows) {
  const std::string id = create(ItemType::kNote, {{"title", "v0"}});
  for (int i = 1; i <= 11; ++i) {
    // The clock moves on each round so that every history row has its own replaced_at, which both
    // the trimming and the ordered query below depend on.
    clock_.set_wall(1000 + i);
    // Sets a distinct revision just before the update replaces the row. In round 2 the row carries
    // 20 when it is replaced at 1002, which gives the history entry 20:1002.
    ASSERT_TRUE(db_run(vault().db(), "UPDATE items SET revision = ?1", std::int64_t{i * 10}).ok());
    ASSERT_TRUE(vault_update_item(vault(), id, {{"title", "v" + std::to_string(i)}}).ok());
  }
  // Eleven updates replace eleven versions, v0 to v10. The limit is ten, so the oldest, 10:1001,
  // is gone.
  EXPECT_EQ(query("SELECT COUNT(*) FROM item_history"), "10");
  // The versions replaced by updates 2 to 11, with the revision they carried then.
  EXPECT_EQ(query("SELECT group_concat(revision || ':' || replaced_at, ' ') FROM "
                  "(SELECT * FROM item_history ORDER BY replaced_at)"),
            "20:1002 30:1003 40:1004 50:1005 60:1006 70:1007 80:1008 90:1009 100:1010 110:1011");
  EXPECT_EQ(vault_get_item(vault(), id)->body["title"], "v11");
  EXPECT_EQ(index()[0].title, "v11");
  EXPECT_EQ(index()[0].updated_at, 1011);
}

TEST_F(ItemStoreTest, EqualTimesTrimTheEarlierInsertion) {
  const std::string id = create(ItemType::kNote, {{"title", "v0"}});
  // Ten versions at one time, then one more at the same millisecond: the first inserted goes.
  for (int i = 1; i <= 11; ++i)
    ASSERT_TRUE(vault_update_item(vault(), id, {{"title", "v" + std::to_string(i)}}).ok());
  EXPECT_EQ(query("SELECT COUNT(*) FROM item_history"), "10");
  const Key32& key = vault().unlocked()->vault_key;
  // The clock never moved here, so replaced_at cannot order these rows; rowid gives the order of
  // insertion.
  Statement stmt =
      std::move(*vault().db().prepare("SELECT ciphertext FROM item_history ORDER BY rowid"));
  ASSERT_TRUE(*stmt.step());
  // A history body is sealed like a current one and opens with the same vault key, item id and
  // type.
  const auto oldest = item_open(key, id, ItemType::kNote, *stmt.blob(0));
  // The versions replaced were v0 to v10. With v0 trimmed, v1 is the oldest left; a trim that
  // broke ties the other way would have kept v0.
  EXPECT_EQ((*oldest)["title"], "v1");
}

TEST_F(ItemStoreTest, TrashedItemsStayTrashedWhenUpdated) {
  const std::string id = create(ItemType::kNote, {{"title", "a"}});
  ASSERT_TRUE(db_run(vault().db(), "UPDATE items SET dirty = 0").ok());
  ASSERT_TRUE(vault_delete_item(vault(), id).ok());
  ASSERT_TRUE(vault_delete_item(vault(), id).ok());  // twice succeeds
  // Both deletions are done, so clearing the flag again makes the dirty value read below the work
  // of the update alone.
  ASSERT_TRUE(db_run(vault().db(), "UPDATE items SET dirty = 0").ok());
  clock_.set_wall(2000);
  ASSERT_TRUE(vault_update_item(vault(), id, {{"title", "b"}}).ok());
  // Deleted 1 and dirty 1: the update marks the item as changed without taking it out of the
  // trash.
  EXPECT_EQ(query("SELECT deleted || dirty FROM items"), "11");
  EXPECT_TRUE(index()[0].deleted);
  // Deleting needs an existing row, unlike purging, which succeeds for an id without one.
  EXPECT_EQ(vault_delete_item(vault(), "missing").error().kind(), VK::kItemNotFound);
  clock_.set_wall(3000);
  ASSERT_TRUE(vault_restore_item(vault(), id).ok());
  EXPECT_FALSE(index()[0].deleted);
  EXPECT_EQ(index()[0].updated_at, 3000);
  EXPECT_EQ(query("SELECT COUNT(*) FROM item_history"), "1");  // only the update wrote one
}

TEST_F(ItemStoreTest, RecordingAVersionLeavesTheItem) {
  const std::string id = create(ItemType::kRepoSecret, {{"path", ".env"}});
  ASSERT_TRUE(db_run(vault().db(), "UPDATE items SET dirty = 0").ok());
  // Stores the given body as a history row and leaves the current one alone, so neither the dirty
  // flag nor the item's content may change.
  ASSERT_TRUE(vault_replace_item_with_history(vault(), id, {{"path", "other"}}).ok());
  // Such a row carries -1, which keeps it apart from versions that were replaced by an update and
  // carry the revision they had.
  EXPECT_EQ(query("SELECT revision FROM item_history"), "-1");
  EXPECT_EQ(query("SELECT dirty FROM items"), "0");
  EXPECT_EQ(vault_get_item(vault(), id)->body["path"], ".env");
}

TEST_F(ItemStoreTest, SealedBodiesAreBoundToIdAndType) {
  const std::string a = create(ItemType::kNote, {{"title", "a"}});
  const std::string b = create(ItemType::kNote, {{"title", "b"}});
  // Copies the sealed body of a onto the row of b. Both are notes under the same vault key, so the
  // id is the one thing that differs when b is opened.
  ASSERT_EQ(raw_exec(path(),
                     "UPDATE items SET ciphertext = (SELECT ciphertext FROM items WHERE "
                     "id = '" +
                         a + "') WHERE id = '" + b + "'"),
            "");
  const auto moved = vault_get_item(vault(), b);
  ASSERT_FALSE(moved.ok());
  EXPECT_EQ(moved.error(), VaultError(CryptoError::Kind::kDecrypt));
  // Here the id matches and the type does not. 'git_repo' is a known type text, so reading gets as
  // far as decryption; an unknown text would fail earlier as corrupt, as the next test shows.
  ASSERT_EQ(raw_exec(path(), "UPDATE items SET type = 'git_repo' WHERE id = '" + a + "'"), "");
  EXPECT_EQ(vault_get_item(vault(), a).error(), VaultError(CryptoError::Kind::kDecrypt));
}

TEST_F(ItemStoreTest, AnUnknownTypeTextFailsReadsListingAndUnlocking) {
  const std::string id = create(ItemType::kNote, {{"title", "a"}});
  // Type texts are matched exactly: the capital letter alone makes this one unknown.
  ASSERT_EQ(raw_exec(path(), "UPDATE items SET type = 'Note'"), "");
  EXPECT_EQ(vault_get_item(vault(), id).error(), VaultError::corrupt("item type"));
  EXPECT_EQ(vault_list_items(vault(), tv_->key).error(), VaultError::corrupt("item type"));
  // Unlocking has to read the rows again to fill the index, so the vault is locked first to reach
  // that path. One bad row then fails the whole unlock, and the vault stays locked.
  vault_lock(vault());
  EXPECT_EQ(vault_unlock_with_key(vault(), tv_->key.clone()).error(),
            VaultError::corrupt("item type"));
  EXPECT_FALSE(vault().is_unlocked());
}

TEST_F(ItemStoreTest, PerDeviceValues) {
  ASSERT_TRUE(device_local_set(vault(), "item", "local_path", "/home/u/src").ok());
  ASSERT_TRUE(device_local_set(vault(), "item", "local_path", "/home/u/other").ok());
  // The outer dereference takes the result, the inner one the optional value. The second set
  // replaced the first instead of adding a row.
  EXPECT_EQ((*device_local_get(vault(), "item", "local_path"))->view(), "/home/u/other");
  // An absent value is a success holding nothing, not an error, so callers must check both layers.
  EXPECT_FALSE(device_local_get(vault(), "item", "missing")->has_value());
  // Bound to item and key: moved to another key it does not open.
  ASSERT_EQ(raw_exec(path(), "UPDATE device_local SET key = 'auto_pull'"), "");
  EXPECT_EQ(device_local_get(vault(), "item", "auto_pull").error(),
            VaultError(CryptoError::Kind::kDecrypt));
  vault_lock(vault());
  EXPECT_EQ(device_local_set(vault(), "item", "k", "v").error().kind(), VK::kLocked);
  // Storing a value needs the unlocked vault, but clearing one with nullopt works while it is
  // locked, since nothing has to be sealed.
  EXPECT_TRUE(device_local_set(vault(), "item", "auto_pull", std::nullopt).ok());
  EXPECT_EQ(query("SELECT COUNT(*) FROM device_local"), "0");
  EXPECT_EQ(device_local_get(vault(), "item", "k").error().kind(), VK::kLocked);
}

TEST_F(ItemStoreTest, PurgeRemovesRowsAndBlobsAfterTheCommit) {
  constexpr const char* kBlob = "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5";
  const std::string id = create(ItemType::kFile, {{"filename", "f"}});
  ASSERT_TRUE(device_local_set(vault(), id, "k", "v").ok());
  // Gives the item a history row, so that the purge has something to remove from that table as
  // well.
  ASSERT_TRUE(vault_update_item(vault(), id, {{"filename", "g"}}).ok());
  ASSERT_TRUE(blob_write(vault().blob_dir(), kBlob, Bytes{1, 2}).ok());
  ASSERT_EQ(raw_exec(path(),
                     "INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, state) "
                     "VALUES ('" +
                         std::string(kBlob) + "', '" + id + "', 0, 2, 'cached')"),
            "");
  // A failing transaction leaves everything, the blob file included.
  ASSERT_EQ(raw_exec(path(),
                     "CREATE TRIGGER no_delete BEFORE DELETE ON items BEGIN "
                     "SELECT RAISE(ABORT, 'injected'); END;"),
            "");
  // The trigger aborts the delete on items, and the rows in the other tables must come back with
  // the rollback. The blob file cannot be rolled back, which is why it may go only after the
  // commit.
  EXPECT_EQ(vault_purge_item(vault(), id).error(), VaultError::database("injected"));
  EXPECT_EQ(query("SELECT COUNT(*) FROM blobs"), "1");
  EXPECT_EQ(query("SELECT COUNT(*) FROM item_history"), "1");
  EXPECT_TRUE(blob_exists(vault().blob_dir(), kBlob));
  EXPECT_EQ(index().size(), 1u);

  ASSERT_EQ(raw_exec(path(), "DROP TRIGGER no_delete"), "");
  // The same purge without the trigger: the failed attempt must not have left a state that blocks
  // a second one.
  ASSERT_TRUE(vault_purge_item(vault(), id).ok());
  for (const char* table : {"items", "item_history", "device_local", "blobs"}) {
    SCOPED_TRACE(table);
    EXPECT_EQ(query(std::string("SELECT COUNT(*) FROM ") + table), "0");
  }
  EXPECT_FALSE(blob_exists(vault().blob_dir(), kBlob));
  EXPECT_TRUE(index().empty());
  EXPECT_TRUE(vault_purge_item(vault(), id).ok());  // an id without a row
}

TEST_F(ItemStoreTest, AFailingUpdateChangesNothing) {
  const std::string id = create(ItemType::kNote, {{"title", "a"}});
  ASSERT_EQ(raw_exec(path(),
                     "CREATE TRIGGER no_update BEFORE UPDATE ON items BEGIN "
                     "SELECT RAISE(ABORT, 'injected'); END;"),
            "");
  EXPECT_FALSE(vault_update_item(vault(), id, {{"title", "b"}}).ok());
  // The update also writes the replaced version to the history. Both writes share one fate, so no
  // history row may remain when the item row could not change.
  EXPECT_EQ(query("SELECT COUNT(*) FROM item_history"), "0");
  EXPECT_EQ(index()[0].title, "a");
}

TEST_F(ItemStoreTest, LockedVaultRefusesItemOperations) {
  // The item has to exist before the lock, so that the refusals below come from the locked state
  // and not from a missing row.
  const std::string id = create(ItemType::kNote, {{"title", "a"}});
  vault_lock(vault());
  EXPECT_EQ(vault_create_item(vault(), ItemType::kNote, json::object()).error().kind(),
            VK::kLocked);
  EXPECT_EQ(vault_get_item(vault(), id).error().kind(), VK::kLocked);
  EXPECT_EQ(vault_update_item(vault(), id, json::object()).error().kind(), VK::kLocked);
  EXPECT_EQ(vault_delete_item(vault(), id).error().kind(), VK::kLocked);
  EXPECT_EQ(vault_purge_item(vault(), id).error().kind(), VK::kLocked);
  EXPECT_EQ(query("SELECT COUNT(*) FROM items"), "1");
}

TEST(DerivedItemIdTest, IsTheNameBasedUuid) {
  // Python: uuid.uuid5(UUID('6f1d3c2a-8b4e-5a7f-9c0d-2e4b6a8c1f35'), account + '\0' + key)
  const std::string key = std::string("group") + '\0' + "repo" + '\0' + "work";
  // The third group starts with 5, the version of name-based UUIDs. The same account and key give
  // the same id wherever it is computed, so a change to this value would give existing derived
  // items new ids.
  EXPECT_EQ(derived_item_id(test::kTestAccountId, key), "fec6e861-f39f-561e-aff3-9acf48cc4c87");
  EXPECT_NE(derived_item_id("0190a3e4-0000-7000-8000-0000000000ab", key),
            derived_item_id(test::kTestAccountId, key));
}

TEST(BlobPathTest, OnlyBlobIdsNameFiles) {
  const std::filesystem::path dir = "/b";
  // The first two characters of the id name a subdirectory, here 0c, and the file keeps the full
  // id.
  EXPECT_EQ(blob_path(dir, "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5"),
            std::filesystem::path("/b/0c/0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5"));
  // Ids come from synced bodies and rows: nothing but the lower-case UUID form is a file name.
  for (const char* bad :
       {"", ".", "..", "../x", "a/b", "a", "abcdef", "0C1D2E3F-4A5B-4C6D-8E7F-8091A2B3C4D5",
        "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d", "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5/",
        "../../../../../../etc/passwd00", "0c1d2e3f4a5b-4c6d-8e7f-8091a2b3c4d5-",
        "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4dg"}) {
    SCOPED_TRACE(bad);
    // Length alone does not decide: the upper-case id, the one with a misplaced hyphen and the one
    // ending in g all have 36 characters. Writing must refuse the same names as the path function.
    EXPECT_FALSE(blob_path(dir, bad).has_value());
    EXPECT_FALSE(blob_write(dir, bad, Bytes{1}).ok());
  }
}

}  // namespace
}  // namespace qm::core
