/*
 * Tests the vault's side of synchronisation without a server: collecting changed items for a push,
 * recording the answers, applying pulled items and keeping the account's connection data. Server
 * copies are made here with the vault's own key, as another device of the account would make them.
 * What happens to an incoming copy depends on three things: whether a local row exists, whether
 * its revision is lower, and whether it is dirty; only a dirty older row is merged, against the
 * last version both sides knew. The tests move a manual clock, because edit times decide
 * conflicts, and read rows with raw SQL. Several tests check what is already stored when a batch
 * fails half way.
 */
#include "qm/core/vault/vault_sync.h"

#include <gtest/gtest.h>

#include "qm/core/util/hex.h"
#include "qm/core/vault/item_codec.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/type_tag.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "raw_sqlite.h"
#include "test_vault.h"

namespace qm::core {
namespace {

using namespace test::vault_test_names;

class VaultSyncTest : public test::VaultFileTest {
 protected:
  // "revision,dirty,updated_at,deleted" of the row, or "<none>".
  std::string row(const std::string& id) {
    // An item inserted here and never pushed reads "0,1,1000,0": revision 0, dirty, at the time
    // the fixture's clock starts with. Most expectations below are such strings.
    return query(
        "SELECT revision || ',' || dirty || ',' || updated_at || ',' || deleted "
        "FROM items WHERE id = '" +
        id + "'");
  }
  // Reads through the vault, so it also shows that the stored envelope opens under this id and
  // type.
  json body(const std::string& id) {
    auto item = vault_get_item(vault(), id);
    EXPECT_TRUE(item.ok());
    return item.ok() ? item->body : json();
  }
  void insert(const std::string& id, ItemType type, const json& b) {
    ASSERT_TRUE(vault_insert_item(vault(), id, type, b).ok());
  }
  void update(const std::string& id, const json& b) {
    ASSERT_TRUE(vault_update_item(vault(), id, b).ok());
  }
  // A copy of the item as another device of the account would have sent it.
  SyncItem server_item(const std::string& id, ItemType type, const json& b, std::int64_t revision,
                       std::int64_t updated_at, bool deleted = false) {
    // Sealed with the same key, id and type as a local item, so it opens here. The type travels as
    // a tag made with the key and not in clear.
    return SyncItem{
        id, type_tag(key(), type), *item_seal(key(), id, type, b), revision, updated_at, deleted};
  }
  // True just for a merge that met a conflict. An error also gives false but is recorded as a
  // failure, so EXPECT_FALSE(apply(...)) means applied or skipped without a conflict.
  bool apply(const SyncItem& item) {
    auto result = vault_apply_remote_item(vault(), item);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().message());
    return result.ok() && *result;
  }
  // The item as synced at `revision` with `b`, then edited here to `local` at time `edited`.
  void synced_then_edited(const std::string& id, const json& b, std::int64_t revision,
                          const json& local, std::int64_t edited) {
    // With no local row the copy is stored clean at the given revision. The edit then archives
    // that version to the history, where a later merge finds it as the common base, and marks the
    // row dirty.
    ASSERT_FALSE(apply(server_item(id, ItemType::kApiKey, b, revision, 100)));
    // Set before the edit, because this time becomes updated_at and is weighed against the
    // server's.
    clock_.set_wall(edited);
    update(id, local);
  }
};

// A vault counts as connected only with both a server URL and a device id. Absent details get
// defaults: an empty email, the role "member", revision 0 and no sync time.
TEST_F(VaultSyncTest, SyncStateReadsTheConnectionColumns) {
  EXPECT_EQ(*vault_sync_state(vault()), std::nullopt) << "never connected";
  exec("UPDATE account SET server_url = 'https://s', device_id = 'd1'");
  EXPECT_EQ(*vault_sync_state(vault()), (SyncState{"https://s", "", "d1", "member", 0, {}}));
  exec(
      "UPDATE account SET email = 'a@b', role = 'admin', last_seen_revision = 7, "
      "last_sync_at = 99");
  EXPECT_EQ(*vault_sync_state(vault()), (SyncState{"https://s", "a@b", "d1", "admin", 7, 99}));
  EXPECT_EQ(*vault_last_seen_revision(vault()), 7);
  exec("UPDATE account SET device_id = NULL");
  EXPECT_EQ(*vault_sync_state(vault()), std::nullopt) << "no device id";
}

// Inserted in the order c, a, b with times 30, 10 and 20, so the result a, b can come neither from
// insertion order nor from taking the last two.
TEST_F(VaultSyncTest, CollectGivesTheOldestChangesFirstWithinTheLimit) {
  for (const auto& [id, time] : {std::pair{"c", 30}, {"a", 10}, {"b", 20}}) {
    clock_.set_wall(time);
    insert(id, ItemType::kNote, {{"title", id}});
  }
  // Set by hand to show that a push carries the revision its change was based on.
  exec("UPDATE items SET revision = 4 WHERE id = 'b'");
  const auto batch = vault_collect_dirty(vault(), 2);
  ASSERT_TRUE(batch.ok());
  ASSERT_EQ(batch->size(), 2u);
  EXPECT_EQ((*batch)[0].id, "a");
  EXPECT_EQ((*batch)[1].id, "b");
  const SyncItem& b = (*batch)[1];
  EXPECT_EQ(b.type_enc, type_tag(key(), ItemType::kNote));
  EXPECT_EQ(b.revision, 4) << "the base revision of the push";
  EXPECT_EQ(b.updated_at, 20);
  EXPECT_EQ(query("SELECT lower(hex(ciphertext)) FROM items WHERE id = 'b'"),
            hex_encode(b.ciphertext))
      << "the envelope exactly as stored";
}

// A file item must not reach the server before its content, or other devices would see a file they
// cannot load. One waiting blob out of two is enough to hold it back.
TEST_F(VaultSyncTest, AFileWithABlobWaitingForUploadIsHeldBackUntilDeleted) {
  insert("f", ItemType::kFile, {{"name", "f.txt"}});
  exec("UPDATE items SET dirty = 0");
  // Despite its name, the result is used as a yes or no: is there something a push could send now?
  EXPECT_FALSE(*vault_count_dirty(vault())) << "nothing dirty";
  exec("UPDATE items SET dirty = 1");
  exec(
      "INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, state) "
      "VALUES ('b1', 'f', 0, 1, 'cached'), ('b2', 'f', 1, 1, 'pending_upload')");
  EXPECT_TRUE(vault_collect_dirty(vault(), 10)->empty());
  EXPECT_FALSE(*vault_count_dirty(vault()));
  ASSERT_TRUE(vault_delete_item(vault(), "f").ok());
  EXPECT_EQ(vault_collect_dirty(vault(), 10)->size(), 1u) << "a deleted file needs no content";
  EXPECT_TRUE(*vault_count_dirty(vault()));
  // Restoring the file makes the check on its blobs apply again, so they are marked as uploaded to
  // let it pass.
  ASSERT_TRUE(vault_restore_item(vault(), "f").ok());
  exec("UPDATE blobs SET state = 'cached'");
  EXPECT_EQ(vault_collect_dirty(vault(), 10)->size(), 1u) << "every blob uploaded";
}

// Held-back files must not hide a later change: with two of them in front, the note still counts
// as something to push.
TEST_F(VaultSyncTest, AnItemWaitsBehindHeldBackFilesThatChangedEarlier) {
  for (const char* id : {"f1", "f2"}) {
    insert(id, ItemType::kFile, {{"name", id}});
    exec(std::string("INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, state) ") +
         "VALUES ('" + id + "-b', '" + id + "', 0, 1, 'pending_upload')");
  }
  // Makes the note the newest change, so that it sorts behind both files.
  clock_.advance(std::chrono::milliseconds(1000));
  insert("n", ItemType::kNote, {{"title", "later"}});
  EXPECT_TRUE(*vault_count_dirty(vault())) << "the note waits behind the files";
  exec("UPDATE items SET dirty = 0 WHERE id = 'n'");
  EXPECT_FALSE(*vault_count_dirty(vault())) << "only files that are held back";
}

TEST_F(VaultSyncTest, CollectFailsLockedAndOnAnUnknownStoredType) {
  // An unknown type name cannot be turned into a tag, so the batch fails as corrupt and does not
  // leave the item out quietly.
  insert("a", ItemType::kNote, {{"title", "a"}});
  exec("UPDATE items SET type = 'gadget'");
  EXPECT_EQ(vault_collect_dirty(vault(), 10).error(), VaultError::corrupt("item type"));
  // The bad type is still in place, so this also shows that the lock is reported first.
  vault_lock(vault());
  EXPECT_EQ(vault_collect_dirty(vault(), 10).error().kind(), VK::kLocked);
  EXPECT_TRUE(*vault_count_dirty(vault())) << "counting works while locked";
}

// Changes made between collecting and the answer must not be lost. An accepted item becomes clean
// only if its row is still as it was pushed; otherwise it takes the new revision and stays dirty
// for the next round.
TEST_F(VaultSyncTest, PushResultsRecordRevisionsAndKeepLaterChangesDirty) {
  for (const char* id : {"same", "edited", "deleted", "unanswered"})
    insert(id, ItemType::kNote, {{"title", id}});
  // The snapshot the answers are compared with; all four items carry the time 1000 in it.
  const std::vector<SyncItem> pushed = *vault_collect_dirty(vault(), 10);
  clock_.set_wall(2000);
  update("edited", {{"title", "later"}});
  ASSERT_TRUE(vault_delete_item(vault(), "deleted").ok());
  // Answers for three pushed items, for an id that was not pushed, and a conflict for an item that
  // does not exist here; "unanswered" gets none and must stay as it is.
  const std::vector<PushResult> results = {
      PushAccepted{"same", 11},
      PushAccepted{"edited", 12},
      PushAccepted{"deleted", 13},
      PushAccepted{"never-pushed", 14},
      PushConflict{"remote", server_item("remote", ItemType::kNote, {{"title", "r"}}, 15, 100)},
  };
  const auto applied = vault_apply_push_result(vault(), pushed, results);
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(applied->accepted, 3u) << "the id that was not pushed is not counted";
  EXPECT_EQ(applied->conflicts, 0u) << "the conflict met no local change";
  EXPECT_EQ(row("same"), "11,0,1000,0");
  EXPECT_EQ(row("edited"), "12,1,2000,0");
  // Deleting counts as a later change like an edit: revision 13 is recorded, and the deletion
  // still has to be pushed.
  EXPECT_EQ(row("deleted"), "13,1,2000,1");
  EXPECT_EQ(row("unanswered"), "0,1,1000,0");
  EXPECT_EQ(row("never-pushed"), "<none>");
  EXPECT_EQ(row("remote"), "15,0,100,0");
  // The four local items and the one that came with the conflict; the deleted one is listed as
  // well.
  EXPECT_EQ(vault().unlocked()->index.size(), 5u) << "the index was rebuilt";
}

// A conflict answer carries the server's copy, which goes through the same merge as a pulled item.
// Both sides changed "a" from 1, and the local edit at 5000 beats the server's at 200.
TEST_F(VaultSyncTest, PushConflictWithALocalChangeCountsAndFailsWhenLocked) {
  synced_then_edited("k", {{"a", 1}}, 1, {{"a", 2}}, 5000);
  const std::vector<SyncItem> pushed = *vault_collect_dirty(vault(), 10);
  const std::vector<PushResult> conflict = {
      PushConflict{"k", server_item("k", ItemType::kApiKey, {{"a", 3}}, 2, 200)}};
  const auto applied = vault_apply_push_result(vault(), pushed, conflict);
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(applied->conflicts, 1u);
  EXPECT_EQ(body("k"), (json{{"a", 2}})) << "the newer local change wins";

  // Recording an accepted push needs no key, but rebuilding the index does. So the call fails with
  // the revision already stored, and a repeated push starts from 3.
  vault_lock(vault());
  const std::vector<PushResult> ok = {PushAccepted{"k", 3}};
  EXPECT_EQ(vault_apply_push_result(vault(), pushed, ok).error().kind(), VK::kLocked);
  EXPECT_EQ(query("SELECT revision FROM items"), "3") << "the answer was recorded first";
}

// The revision alone decides whether a server copy is news. An equal or lower one is skipped for
// clean and dirty rows alike, even with a much later time such as 9000.
TEST_F(VaultSyncTest, RemoteItemsWithoutALocalRowOrNotNewerThanIt) {
  EXPECT_FALSE(apply(server_item("gone", ItemType::kNote, {{"title", "g"}}, 5, 300, true)));
  EXPECT_EQ(row("gone"), "5,0,300,1") << "a deleted item arrives in the trash";

  insert("clean", ItemType::kNote, {{"title", "mine"}});
  exec("UPDATE items SET revision = 5, dirty = 0 WHERE id = 'clean'");
  insert("dirty", ItemType::kNote, {{"title", "mine"}});
  exec("UPDATE items SET revision = 6 WHERE id = 'dirty'");
  for (const auto& [id, revision] : {std::pair{"clean", 5}, {"clean", 4}, {"dirty", 6}}) {
    SCOPED_TRACE(std::string(id) + " at " + std::to_string(revision));
    const std::string before = row(id);
    EXPECT_FALSE(apply(server_item(id, ItemType::kNote, {{"title", "theirs"}}, revision, 9000)));
    EXPECT_EQ(row(id), before);
    EXPECT_EQ(body(id), (json{{"title", "mine"}}));
  }
}

// Without local changes there is nothing to merge: the old version goes to the history with the
// time of replacement, and the server's copy takes over with its own time 200, not 7000.
TEST_F(VaultSyncTest, ACleanOlderRowIsArchivedAndReplaced) {
  ASSERT_FALSE(apply(server_item("k", ItemType::kNote, {{"title", "v1"}}, 1, 100)));
  clock_.set_wall(7000);
  ASSERT_FALSE(apply(server_item("k", ItemType::kNote, {{"title", "v2"}}, 2, 200)));
  EXPECT_EQ(row("k"), "2,0,200,0");
  EXPECT_EQ(body("k"), (json{{"title", "v2"}}));
  EXPECT_EQ(query("SELECT revision || ',' || replaced_at FROM item_history"), "1,7000");
}

// Two outcomes for copies that cannot be read. A type tag this key does not know means the item is
// not understood here and is passed over. A known tag with content that does not open is an error,
// because skipping it would lose data unnoticed.
TEST_F(VaultSyncTest, ServerCopiesThatDoNotOpenAreSkippedOrRefused) {
  insert("k", ItemType::kNote, {{"title", "mine"}});
  SyncItem foreign = server_item("k", ItemType::kNote, {{"title", "x"}}, 9, 100);
  const Key32 other = *random_key32();
  foreign.type_enc = type_tag(other, ItemType::kNote);
  EXPECT_FALSE(apply(foreign)) << "a tag made with another key is skipped";
  foreign.type_enc = "garbage";
  EXPECT_FALSE(apply(foreign));
  EXPECT_EQ(row("k"), "0,1,1000,0");

  SyncItem sealed_elsewhere = foreign;
  sealed_elsewhere.type_enc = type_tag(key(), ItemType::kNote);
  // Sealed with another key but under a valid tag, so it gets past the tag check and fails at
  // decryption.
  sealed_elsewhere.ciphertext = *item_seal(other, "k", ItemType::kNote, {{"title", "x"}});
  EXPECT_EQ(vault_apply_remote_item(vault(), sealed_elsewhere).error().kind(), VK::kCrypto);
  // The copy itself is sound, but the local row is sealed as a note, so it cannot be opened as the
  // type the server names.
  SyncItem wrong_type = server_item("k", ItemType::kApiKey, {{"title", "x"}}, 9, 100);
  EXPECT_EQ(vault_apply_remote_item(vault(), wrong_type).error().kind(), VK::kCrypto)
      << "the local copy is bound to another type";
  EXPECT_EQ(row("k"), "0,1,1000,0");
  EXPECT_EQ(query("SELECT COUNT(*) FROM item_history"), "0");
}

// The dirty local row against a newer server copy. Every case starts from {"a":1,"b":1} synced
// at revision 1 (updated_at 100) and then edited here.
TEST_F(VaultSyncTest, MergeTable) {
  // When the merged body equals the server's copy, the row ends clean with the server's time; when
  // it holds something the server lacks, it ends dirty with the time of the merge, 9000. drop_base
  // removes the archived common version before the merge.
  struct Case {
    const char* name;
    json local;
    std::int64_t edited_at;
    json server;
    std::int64_t server_at;
    bool drop_base;
    bool conflict;
    json merged;
    const char* row;  // revision,dirty,updated_at,deleted afterwards
  };
  // With a base of a=1, b=1, a local a=2 and a server b=2 are separate changes and give a=2, b=2
  // without a conflict. Without the base nobody can tell who changed what, so each differing
  // member is a conflict and the newer side wins both: a=2, b=1. At equal times the server wins,
  // which makes all devices settle on the same version.
  const Case cases[] = {
      {"same_member_local_newer",
       {{"a", 2}, {"b", 1}},
       5000,
       {{"a", 3}, {"b", 1}},
       200,
       false,
       true,
       {{"a", 2}, {"b", 1}},
       "2,1,9000,0"},
      {"same_member_equal_times_server_wins",
       {{"a", 2}, {"b", 1}},
       200,
       {{"a", 3}, {"b", 1}},
       200,
       false,
       true,
       {{"a", 3}, {"b", 1}},
       "2,0,200,0"},
      {"different_members_with_base",
       {{"a", 2}, {"b", 1}},
       5000,
       {{"a", 1}, {"b", 2}},
       200,
       false,
       false,
       {{"a", 2}, {"b", 2}},
       "2,1,9000,0"},
      {"different_members_without_base",
       {{"a", 2}, {"b", 1}},
       5000,
       {{"a", 1}, {"b", 2}},
       200,
       true,
       true,
       {{"a", 2}, {"b", 1}},
       "2,1,9000,0"},
      {"same_change_on_both",
       {{"a", 2}, {"b", 1}},
       5000,
       {{"a", 2}, {"b", 1}},
       200,
       false,
       false,
       {{"a", 2}, {"b", 1}},
       "2,0,200,0"},
      {"integer_against_float_differs",
       {{"a", 2}, {"b", 1}},
       5000,
       {{"a", 2.0}, {"b", 1}},
       200,
       false,
       true,
       {{"a", 2}, {"b", 1}},
       "2,1,9000,0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own item, so that no history or revision of an earlier case takes part.
    const std::string id = c.name;
    clock_.set_wall(1000);
    synced_then_edited(id, {{"a", 1}, {"b", 1}}, 1, c.local, c.edited_at);
    if (c.drop_base)
      exec("DELETE FROM item_history WHERE item_id = '" + id + "'");
    // Later than every edit, so a time of 9000 in the row can come only from the merge.
    clock_.set_wall(9000);
    // For the case of 2 against 2.0 this result and the row are what tells the two apart, since
    // comparing JSON numbers treats them as equal.
    EXPECT_EQ(apply(server_item(id, ItemType::kApiKey, c.server, 2, c.server_at)), c.conflict);
    EXPECT_EQ(body(id), c.merged);
    EXPECT_EQ(row(id), c.row);
  }
}

// The deleted flag follows the same rule as members: at equal times the server wins, so an item
// deleted here comes back. This is not reported as a conflict.
TEST_F(VaultSyncTest, EqualTimesTakeTheServersDeletedFlag) {
  synced_then_edited("k", {{"a", 1}}, 1, {{"a", 1}}, 200);
  ASSERT_TRUE(vault_delete_item(vault(), "k").ok());
  // Deleting stamped the row with the clock's time; this forces the tie with the server's 200.
  exec("UPDATE items SET updated_at = 200");
  EXPECT_FALSE(apply(server_item("k", ItemType::kApiKey, {{"a", 1}}, 2, 200, false)));
  EXPECT_EQ(row("k"), "2,0,200,0") << "the server's copy whole: clean and not deleted";
}

// After a merge the row is local and server changes mixed, so the server's pure version must be
// kept too as the base of the next merge.
TEST_F(VaultSyncTest, AMergeKeepsBothVersionsAsHistoryAndTheNextMergeUsesTheServersVersion) {
  synced_then_edited("k", {{"a", 1}, {"b", 1}, {"c", 1}}, 1, {{"a", 1}, {"b", 2}, {"c", 1}}, 5000);
  clock_.set_wall(6000);
  // The local edit changed b and the server changed a, so the merge gives a=2, b=2, c=1 at
  // revision 2. It stays dirty because the server does not have b=2 yet.
  ASSERT_FALSE(apply(server_item("k", ItemType::kApiKey, {{"a", 2}, {"b", 1}, {"c", 1}}, 2, 200)));
  // The edit archived revision 1; the merge archived the local version (still at revision 1) and
  // recorded the server's version at revision 2.
  EXPECT_EQ(query("SELECT group_concat(revision || '@' || replaced_at, ' ') FROM "
                  "(SELECT * FROM item_history ORDER BY rowid)"),
            "1@5000 1@6000 2@6000");
  EXPECT_EQ(row("k"), "2,1,6000,0");
  clock_.set_wall(7000);
  // Measured from revision 2 (a=2, b=1, c=1), the server changed just c and the local row differs
  // just in b, so both changes go in without a conflict.
  EXPECT_FALSE(apply(server_item("k", ItemType::kApiKey, {{"a", 2}, {"b", 1}, {"c", 3}}, 3, 300)))
      << "merged against the server's revision 2";
  EXPECT_EQ(body("k"), (json{{"a", 2}, {"b", 2}, {"c", 3}}));
  EXPECT_EQ(row("k"), "3,1,7000,0");

  const std::vector<SyncItem> pushed = *vault_collect_dirty(vault(), 10);
  const std::vector<PushResult> ok = {PushAccepted{"k", 4}};
  ASSERT_TRUE(vault_apply_push_result(vault(), pushed, ok).ok());
  EXPECT_EQ(row("k"), "4,0,7000,0") << "accepted: clean";
}

// Two kinds of body are not merged member by member alone. Comparing "entries" as one value would
// make two additions a conflict, and choosing one side's secret would throw the other away.
TEST_F(VaultSyncTest, PasswordListsAndRepoSecretsUseTheirRefinedMerges) {
  const json base_list = {{"format", "password_list"},
                          {"title", "l"},
                          {"entries", json::array({{{"id", "e1"}, {"label", "one"}}})},
                          {"passwords", {{"e1", "p1"}}}};
  json local_list = base_list;
  // Each side adds an entry with an id of its own, so both can be kept: the base entry first, then
  // the local one, then the server's.
  local_list["entries"].push_back({{"id", "e2"}, {"label", "mine"}});
  json server_list = base_list;
  server_list["entries"].push_back({{"id", "e3"}, {"label", "theirs"}});
  ASSERT_FALSE(apply(server_item("l", ItemType::kNote, base_list, 1, 100)));
  clock_.set_wall(5000);
  update("l", local_list);
  clock_.set_wall(6000);
  EXPECT_FALSE(apply(server_item("l", ItemType::kNote, server_list, 2, 200)))
      << "entries added on both sides are no conflict";
  json labels = json::array();
  const json merged = body("l");
  for (const json& entry : merged["entries"])
    labels.push_back(entry["label"]);
  EXPECT_EQ(labels, json::array({"one", "mine", "theirs"}));

  ASSERT_FALSE(apply(server_item("s", ItemType::kRepoSecret, {{"content", "v1"}}, 1, 100)));
  clock_.set_wall(7000);
  update("s", {{"content", "mine"}});
  // A conflict is still reported, but nothing is lost: the newer local content (7000 against 200)
  // stays in place, and the server's is kept beside it with the time of the merge.
  EXPECT_TRUE(apply(server_item("s", ItemType::kRepoSecret, {{"content", "theirs"}}, 2, 200)));
  const json secret = body("s");
  EXPECT_EQ(secret["content"], "mine");
  EXPECT_EQ(secret["conflict"], (json{{"content", "theirs"}, {"at", 7000}}));
}

// The last seen revision tells the next pull where to start, so it may move only when the whole
// page is stored; moving it after a failure would skip the rest for good.
TEST_F(VaultSyncTest, PulledPagesRecordTheRevisionOnlyWhenAppliedWhole) {
  exec("UPDATE account SET last_seen_revision = 10");
  clock_.set_wall(4000);
  const auto empty = vault_apply_pulled(vault(), {}, 3);
  ASSERT_TRUE(empty.ok());
  EXPECT_EQ(empty->items, 0u);
  EXPECT_EQ(query("SELECT last_seen_revision || ',' || last_sync_at FROM account"), "10,4000")
      << "never lowered, but the time is recorded";

  std::vector<SyncItem> page = {
      server_item("a", ItemType::kNote, {{"title", "a"}}, 11, 100),
      server_item("b", ItemType::kNote, {{"title", "b"}}, 12, 100),
      server_item("c", ItemType::kNote, {{"title", "c"}}, 13, 100),
  };
  // Copied before the damage, to serve as the same page sent again.
  const std::vector<SyncItem> good = page;
  // One flipped bit makes the second item fail authentication, with one good item before it and
  // one after it.
  page[1].ciphertext.back() ^= 1;
  clock_.set_wall(5000);
  EXPECT_EQ(vault_apply_pulled(vault(), page, 13).error().kind(), VK::kCrypto);
  EXPECT_EQ(row("a"), "11,0,100,0") << "applied before the failure";
  EXPECT_EQ(row("b"), "<none>");
  EXPECT_EQ(row("c"), "<none>");
  EXPECT_EQ(query("SELECT last_seen_revision || ',' || last_sync_at FROM account"), "10,4000");
  // Item a is in the database but not yet in the index, which is rebuilt only after a complete
  // page.
  EXPECT_TRUE(vault().unlocked()->index.empty()) << "the index is left as it was";

  const auto again = vault_apply_pulled(vault(), good, 13);
  ASSERT_TRUE(again.ok());
  // Counts the items of the page, including a, which is skipped because revision 11 is already
  // here.
  EXPECT_EQ(again->items, 3u);
  EXPECT_EQ(again->conflicts, 0u);
  EXPECT_EQ(query("SELECT last_seen_revision || ',' || last_sync_at FROM account"), "13,5000");
  EXPECT_EQ(vault().unlocked()->index.size(), 3u);
  EXPECT_EQ(query("SELECT COUNT(*) FROM item_history"), "0") << "a's second copy was skipped";
}

// The database refuses the write in the middle of an item's steps (after its archive to the
// history): the page stops there, and what a second connection sees is the committed state.
TEST_F(VaultSyncTest, APageFailingHalfWayKeepsWhatWentBeforeAndTheNextPassCompletesIt) {
  // Gives b a local row, so that the page has to archive and update it; a plain insert would not
  // fire the trigger below.
  ASSERT_FALSE(apply(server_item("b", ItemType::kNote, {{"title", "b1"}}, 1, 100)));
  const std::vector<ItemSummary> index_before = vault().unlocked()->index.entries();
  exec("UPDATE account SET last_seen_revision = 1, last_sync_at = 50");
  // Refuses the update after the archive has been written, which shows whether both belong to one
  // transaction.
  exec(
      "CREATE TRIGGER refuse_b BEFORE UPDATE ON items WHEN NEW.id = 'b' "
      "BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const std::vector<SyncItem> page = {
      server_item("a", ItemType::kNote, {{"title", "a"}}, 2, 200),
      server_item("b", ItemType::kNote, {{"title", "b2"}}, 3, 300),
      server_item("c", ItemType::kNote, {{"title", "c"}}, 4, 400),
  };
  clock_.set_wall(6000);
  // The three items meet three fates: a is committed, b is undone and c is not reached.
  EXPECT_EQ(vault_apply_pulled(vault(), page, 4).error().kind(), VK::kDatabase);
  EXPECT_EQ(row("a"), "2,0,200,0") << "committed before the failure";
  EXPECT_EQ(row("b"), "1,0,100,0") << "the failed item is untouched";
  EXPECT_EQ(query("SELECT COUNT(*) FROM item_history"), "0") << "its archive was undone";
  EXPECT_EQ(row("c"), "<none>");
  EXPECT_EQ(query("SELECT last_seen_revision || ',' || last_sync_at FROM account"), "1,50");
  EXPECT_EQ(vault().unlocked()->index.entries(), index_before) << "the index is left as it was";

  // A push answer batch stops the same way: the answers before the failed one are kept.
  insert("d", ItemType::kNote, {{"title", "d"}});
  // Holds just d, since a and b are clean.
  const std::vector<SyncItem> pushed = *vault_collect_dirty(vault(), 10);
  const std::vector<PushResult> answers = {
      PushAccepted{"d", 5},
      PushConflict{"b", server_item("b", ItemType::kNote, {{"title", "b2"}}, 3, 300)},
  };
  // Answers are applied one at a time, so d keeps its revision although the call as a whole fails
  // at b.
  EXPECT_EQ(vault_apply_push_result(vault(), pushed, answers).error().kind(), VK::kDatabase);
  EXPECT_EQ(row("d"), "5,0,6000,0");

  // With the obstacle gone the very same page is applied again: a is skipped, b and c go in, and
  // the revision moves to 4. A pass can thus be repeated without harm.
  exec("DROP TRIGGER refuse_b");
  const auto again = vault_apply_pulled(vault(), page, 4);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again->items, 3u);
  EXPECT_EQ(row("a"), "2,0,200,0");
  EXPECT_EQ(row("b"), "3,0,300,0");
  EXPECT_EQ(row("c"), "4,0,400,0");
  EXPECT_EQ(query("SELECT last_seen_revision || ',' || last_sync_at FROM account"), "4,6000");
  std::vector<std::string> titles;
  const auto listed = vault_list_summaries(vault(), std::nullopt);
  ASSERT_TRUE(listed.ok());
  for (const ItemSummary& s : *listed)
    titles.push_back(s.title);
  // Newest first by time of change: d at 6000, c at 400, b2 at 300 and a at 200.
  EXPECT_EQ(titles, (std::vector<std::string>{"d", "c", "b2", "a"}))
      << "the index holds the item skipped as already applied, too";
}

// A page with items needs the key at once and fails before the revision is touched. An empty page
// has nothing to open, so its revision 5 is stored and the call fails only at rebuilding the
// index.
TEST_F(VaultSyncTest, ALockedVaultRecordsAnEmptyPageButFailsAtTheIndex) {
  vault_lock(vault());
  const std::vector<SyncItem> one = {server_item("a", ItemType::kNote, {}, 1, 1)};
  EXPECT_EQ(vault_apply_pulled(vault(), one, 5).error().kind(), VK::kLocked);
  EXPECT_EQ(*vault_last_seen_revision(vault()), 0);
  EXPECT_EQ(vault_apply_pulled(vault(), {}, 5).error().kind(), VK::kLocked);
  EXPECT_EQ(*vault_last_seen_revision(vault()), 5);
}

// After a disconnect everything must be ready to go to another server in full. Revisions return to
// 0 and all items become dirty, the deleted one too, while their times stay as they were.
TEST_F(VaultSyncTest, DisconnectForgetsTheServerButKeepsTheEmailAndTheData) {
  ASSERT_FALSE(apply(server_item("a", ItemType::kNote, {{"title", "a"}}, 4, 100, true)));
  insert("f", ItemType::kFile, {{"name", "f"}});
  exec(
      "UPDATE account SET server_url = 'https://s', email = 'a@b', device_id = 'd', "
      "role = 'admin', last_seen_revision = 4, last_sync_at = 5, remote_wrapped_vault_key = x'01'");
  exec(
      "INSERT INTO blobs (blob_id, file_item_id, state) VALUES ('b1', 'f', 'cached'), "
      "('b2', 'f', 'pending_download')");
  // Locked on purpose: disconnecting changes only plain columns and must work without the key.
  vault_lock(vault());
  ASSERT_TRUE(vault_disconnect(vault()).ok());
  EXPECT_EQ(*vault_sync_state(vault()), std::nullopt);
  // The two tests for NULL are joined without a comma, so the closing "11" says that both the sync
  // time and the role are gone.
  EXPECT_EQ(query("SELECT email || ',' || hex(remote_wrapped_vault_key) || ',' || "
                  "last_seen_revision || ',' || (last_sync_at IS NULL) || (role IS NULL) "
                  "FROM account"),
            "a@b,01,0,11");
  EXPECT_EQ(row("a"), "0,1,100,1");
  EXPECT_EQ(row("f"), "0,1,1000,0");
  // A cached blob has its content here and must be uploaded again. A blob still waiting for
  // download has none to send, so its state stays.
  EXPECT_EQ(query("SELECT group_concat(state, ' ') FROM (SELECT state FROM blobs ORDER BY "
                  "blob_id)"),
            "pending_upload pending_download");
}

// The server's wrapped key is worth keeping only if it belongs to this account and is not the one
// already held; in both other cases the column is cleared.
TEST_F(VaultSyncTest, RemoteWrapIsKeptOnlyForThisAccountAndWhenItDiffers) {
  AccountBundle bundle;
  bundle.account_id = vault().account().id;
  bundle.wrapped_vault_key = {7, 7, 7};
  // quote() shows a BLOB as X'..' and NULL as a word, so an absent value can be compared as text
  // too.
  const std::string kept = "SELECT ifnull(quote(remote_wrapped_vault_key), 'NULL') FROM account";
  ASSERT_TRUE(vault_set_remote_wrapped_key(vault(), bundle).ok());
  EXPECT_EQ(query(kept), "X'070707'");

  bundle.wrapped_vault_key = vault().account().wrapped_vault_key;
  ASSERT_TRUE(vault_set_remote_wrapped_key(vault(), bundle).ok());
  EXPECT_EQ(query(kept), "NULL") << "the same wrap as the local one";

  // Puts a value back, so that the NULL below comes from the call and not from the step before.
  exec("UPDATE account SET remote_wrapped_vault_key = x'01'");
  bundle.account_id = "another";
  bundle.wrapped_vault_key = {7, 7, 7};
  ASSERT_TRUE(vault_set_remote_wrapped_key(vault(), bundle).ok());
  EXPECT_EQ(query(kept), "NULL") << "another account's wrap";
}

// Every sync round ends by keeping the server's wrap; the row is written only when it changes.
TEST_F(VaultSyncTest, TheSameWrapAgainWritesNothing) {
  exec("CREATE TABLE wrap_writes (n INTEGER)");
  // Such a trigger fires when the column is named in an UPDATE, even if the value stays the same,
  // so it counts writes and not changes.
  exec(
      "CREATE TRIGGER count_wrap_writes AFTER UPDATE OF remote_wrapped_vault_key ON account "
      "BEGIN INSERT INTO wrap_writes VALUES (1); END");
  const std::string writes = "SELECT COUNT(*) FROM wrap_writes";
  AccountBundle bundle;
  bundle.account_id = vault().account().id;
  bundle.wrapped_vault_key = vault().account().wrapped_vault_key;
  ASSERT_TRUE(vault_set_remote_wrapped_key(vault(), bundle).ok());
  EXPECT_EQ(query(writes), "0") << "none kept, none to keep";

  bundle.wrapped_vault_key = {7, 7, 7};
  // The first round stores the wrap and the second finds it already there: one write for two
  // calls.
  for (int round = 0; round < 2; ++round)
    ASSERT_TRUE(vault_set_remote_wrapped_key(vault(), bundle).ok());
  EXPECT_EQ(query(writes), "1");
  bundle.wrapped_vault_key = {8};
  ASSERT_TRUE(vault_set_remote_wrapped_key(vault(), bundle).ok());
  EXPECT_EQ(query(writes), "2") << "another wrap replaces it";
  bundle.account_id = "another";
  // For another account's wrap the first round clears the column and the second has nothing left
  // to clear, so the count goes from 2 to 3.
  for (int round = 0; round < 2; ++round)
    ASSERT_TRUE(vault_set_remote_wrapped_key(vault(), bundle).ok());
  EXPECT_EQ(query(writes), "3") << "cleared once";
}

}  // namespace
}  // namespace qm::core
