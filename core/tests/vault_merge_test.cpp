/*
 * Runs vault_merge_into on two real vault files, each in its own folder, and checks how items,
 * blobs and per-device values of the source arrive in the target. A test fills the vaults through
 * the store functions, merges, then looks at the target through the vault API, through raw SQL on
 * its file and by counting the files of its blob directory. File items are built with really
 * sealed keys and chunks, so a copy can be shown to open under the target's key and its new id.
 * Failure tests check that rows, blob files and the in-memory index are all as before. The last
 * two tests cover the helpers that replace ids in JSON and normalise group names.
 */
#include "qm/core/vault/vault_merge.h"

#include <gtest/gtest.h>

#include <fstream>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/uuid.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_blob_refs.h"
#include "qm/core/vault/item_store.h"
#include "raw_sqlite.h"
#include "test_vault.h"

namespace qm::core {
namespace {

using namespace test::vault_test_names;

// Fixed here because the id of a copied group is derived from the target's account id, and the
// tests compute the same id again to compare.
constexpr const char* kTargetAccount = "0190a3e4-0000-7000-8000-0000000000bb";

// A blob id of the fixture, the same for the same name.
std::string blob_of(const std::string& name) {
  // A name-based UUID gives the same id for the same name, so a test can find a source blob again
  // to remove or damage it. Its version digit is 5, which also tells source blobs apart from the
  // ids the merge gives to copies, whose digit is 4.
  return uuid_v5(UuidBytes{}, name);
}

// Two vaults in folders of their own, so each has its own blob directory.
class VaultMergeTest : public ::testing::Test {
 protected:
  // The folders must exist before the vault files are made in them, which is why the vaults are
  // optionals filled here and not plain members built with the fixture.
  void SetUp() override {
    std::filesystem::create_directories(dir_ / "source");
    std::filesystem::create_directories(dir_ / "target");
    source_.emplace(test::make_test_vault(source_path()));
    target_.emplace(test::make_test_vault(target_path(), kTargetAccount));
    // Times the merge itself sets in the target come from this clock and read 5000; times it
    // carries over from the source do not.
    target().set_clock(merge_clock_);
  }
  std::filesystem::path source_path() const { return dir_ / "source" / "vault.db"; }
  std::filesystem::path target_path() const { return dir_ / "target" / "vault.db"; }
  Vault& source() { return source_->vault; }
  Vault& target() { return target_->vault; }

  // A failed ASSERT in a helper leaves only the helper, so the test goes on with the item absent;
  // the id in the message tells which insert failed.
  void put(Vault& vault, const std::string& id, ItemType type, json body) {
    ASSERT_TRUE(vault_insert_item(vault, id, type, body).ok()) << id;
  }
  // Goes to the database by path and not through the vault object, so it also reaches tables and
  // columns the item API does not return.
  std::string target_query(const std::string& sql) { return raw_query(target_path(), sql); }

  // Gives an empty Item on failure, after recording it, so that the checks that follow fail one by
  // one and do not dereference an error.
  Item target_item(const std::string& id) {
    auto item = vault_get_item(target(), id);
    EXPECT_TRUE(item.ok()) << id;
    return item.ok() ? std::move(*item) : Item();
  }

  // A file item of the source with its key and chunks sealed as the file import seals them;
  // each image is a pair of (member, plaintext).
  void put_file(const std::string& id, const std::vector<std::string>& chunks,
                const std::vector<std::pair<std::string, std::string>>& images = {}) {
    // Each file has a random key of its own. The chunks are sealed with that key, and the key is
    // sealed with the vault key and bound to the item id, so a copy under another id in another
    // vault cannot reuse the stored envelope.
    Key32 file_key = *random_key32();
    json body = {{"name", id + ".bin"}, {"mime", "application/octet-stream"}};
    body["file_key"] =
        base64_encode(*envelope_seal(source_->key, aad_file_key(id), file_key.view()));
    body["chunks"] = json::array();
    // Each chunk is bound to its owner, its index and whether it is the last. For two chunks,
    // index 0 is sealed as not final and index 1 as final; an empty list writes no blob and leaves
    // an empty array in the body.
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      const std::string blob = blob_of(id + "-c" + std::to_string(i));
      write_chunk(file_key, blob, chunk_blob_name(id, ContentPart::kFile), i,
                  i + 1 == chunks.size(), chunks[i]);
      body["chunks"].push_back(blob);
    }
    // An image is one blob sealed as chunk 0 and final. Its owner name differs by content part, so
    // a thumb cannot be opened as a preview. Every member name other than "thumb" is taken as a
    // preview.
    for (const auto& [member, plain] : images) {
      const ContentPart kind = member == "thumb" ? ContentPart::kThumb : ContentPart::kPreview;
      const std::string blob = blob_of(id + "-" + member);
      write_chunk(file_key, blob, chunk_blob_name(id, kind), 0, true, plain);
      body[member] = blob_ref_json(blob, plain.size(), 4, 3, "image/webp");
    }
    // Inserted last, when the body holds the sealed key and all the blob ids.
    put(source(), id, ItemType::kFile, body);
  }

  // Seals with the same additional data that chunk_open is later given: owner, index and a final
  // flag of 1 or 0. A mismatch in one of them makes the opening fail.
  void write_chunk(const Key32& file_key, const std::string& blob, const std::string& owner,
                   std::size_t index, bool final_chunk, const std::string& plain) {
    const Bytes sealed =
        *envelope_seal(file_key, aad_chunk(owner, index, final_chunk ? 1 : 0), as_bytes(plain));
    ASSERT_TRUE(blob_write(source().blob_dir(), blob, sealed).ok());
  }

  // Opens a copied file's blob of the target through its re-sealed key and new owner.
  std::string open_target_blob(const std::string& item_id, const json& body,
                               const std::string& blob, ContentPart kind, std::size_t index,
                               bool final_chunk) {
    // Takes the opposite way of put_file: the file key is opened with the target's vault key and
    // the new item id, then the blob with that file key. An envelope or a blob copied over
    // unchanged would fail here, since both are bound to the source's ids.
    const auto envelope = base64_decode(body["file_key"].get<std::string>());
    EXPECT_TRUE(envelope.has_value());
    auto file_key = envelope_open_key(target_->key, aad_file_key(item_id), *envelope);
    EXPECT_TRUE(file_key.ok());
    auto sealed = blob_read(target().blob_dir(), blob);
    EXPECT_TRUE(sealed.ok()) << blob;
    // The expectations above have already recorded the failure; going on would dereference a
    // result that holds an error.
    if (!file_key.ok() || !sealed.ok())
      return {};
    auto plain =
        chunk_open(*file_key, chunk_blob_name(item_id, kind), index, final_chunk ? 1 : 0, *sealed);
    EXPECT_TRUE(plain.ok()) << blob;
    return plain.ok() ? std::string(plain->as_text()) : std::string();
  }

  // Counts regular files at every depth, so it does not depend on how the blob directory is
  // divided into folders.
  std::size_t target_blob_files() {
    std::size_t n = 0;
    std::error_code ec;
    // A target that never received a blob may have no directory, which counts as no files.
    if (!std::filesystem::exists(target().blob_dir()))
      return 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(target().blob_dir(), ec))
      n += entry.is_regular_file() ? 1 : 0;
    return n;
  }

  // Declared before the vaults, so it is destroyed after them and the folder outlives the open
  // databases.
  test::TempDir dir_;
  std::optional<test::TestVault> source_;
  std::optional<test::TestVault> target_;
  ManualClock merge_clock_{5000};
};

// Covers the id rules in one merge. The source has six items: five are copied and one group joins
// a group of the target, so the id map has 5 + 1 = 6 entries while the target grows from 2 to 7
// items.
TEST_F(VaultMergeTest, CopiesItemsUnderNewIdsAndJoinsGroups) {
  const std::string shared_id = "0190a3e4-0000-7000-8000-000000000001";
  put(target(), shared_id, ItemType::kNote, {{"title", "target's"}});
  put(target(), "t-group", ItemType::kGroup, {{"kind", "repo"}, {"name", "work"}});
  put(source(), shared_id, ItemType::kNote, {{"title", "source's"}});
  // Differs from the target's "work" in case and a trailing space, and must still join it, because
  // groups are matched by their normalised name.
  put(source(), "s-repo-group", ItemType::kGroup, {{"kind", "repo"}, {"name", "Work "}});
  // Has the name of the target's group but another kind. The kind is part of the match, so this
  // group is copied and not joined.
  put(source(), "s-key-group", ItemType::kGroup, {{"kind", "api_key"}, {"name", "work"}});
  put(source(), "s-key", ItemType::kApiKey,
      {{"name", "k"}, {"key", "sk-1"}, {"group_id", "s-key-group"}});
  // Holds an id in a plain member, an id inside an array and a text that merely contains an id;
  // the first two must be mapped, the last must stay.
  put(source(), "s-repo", ItemType::kGitRepo,
      {{"name", "r"}, {"group_id", "s-repo-group"}, {"see", {"x", "s-key", "not s-key"}}});
  put(source(), "s-trashed", ItemType::kNote, {{"title", "old"}});
  // Items in the trash are merged too, and stay in the trash.
  ASSERT_TRUE(vault_delete_item(source(), "s-trashed").ok());

  auto merged = vault_merge_into(target(), source());
  ASSERT_TRUE(merged.ok()) << merged.error().message();
  EXPECT_EQ(merged->imported, 5u);
  EXPECT_EQ(merged->merged_groups, 1u);
  EXPECT_EQ(merged->skipped_files, 0u);
  const auto& ids = merged->id_map;
  ASSERT_EQ(ids.size(), 6u);
  // A joined group maps to the id of the existing group, so that references to it end there.
  EXPECT_EQ(ids.at("s-repo-group"), "t-group");
  // A copied group gets an id computed from the target's account and its normalised kind and name,
  // so the same group leads to the same id each time.
  EXPECT_EQ(ids.at("s-key-group"),
            derived_item_id(kTargetAccount, group_merge_key("api_key", "work")));
  EXPECT_NE(ids.at(shared_id), shared_id);
  // Character 14 of a UUID in text form is its version digit; 7 marks a time-ordered id.
  EXPECT_EQ(ids.at(shared_id)[14], '7');

  // Both copies of the shared id remain; the source's is new, dirty and never pushed.
  EXPECT_EQ(target_item(shared_id).body["title"], "target's");
  EXPECT_EQ(target_item(ids.at(shared_id)).body["title"], "source's");
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM items"), "7");
  // The target's own two items were never pushed either, so all seven rows match and not just the
  // five copies.
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM items WHERE revision = 0 AND dirty = 1"), "7");

  // References follow their items: to the joined group, to the new id, inside arrays; texts that
  // only contain an id stay.
  EXPECT_EQ(
      target_item(ids.at("s-repo")).body,
      (json{{"name", "r"}, {"group_id", "t-group"}, {"see", {"x", ids.at("s-key"), "not s-key"}}}));
  // The group was itself copied under a new id, so the key's reference must point to that one and
  // not to the source's.
  EXPECT_EQ(target_item(ids.at("s-key")).body["group_id"], ids.at("s-key-group"));

  const Item trashed = target_item(ids.at("s-trashed"));
  const auto source_trashed = vault_get_item(source(), "s-trashed");
  EXPECT_TRUE(trashed.deleted);
  // The copy keeps the source's time and does not take the merge's 5000, so a merge does not make
  // old items look freshly edited.
  EXPECT_EQ(trashed.updated_at, source_trashed->updated_at);

  // The index shows the new items; nothing went into the history.
  EXPECT_EQ(target().unlocked()->index.size(), 7u);
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM item_history"), "0");
  // The source is only read.
  EXPECT_EQ(raw_query(source_path(), "SELECT COUNT(*) FROM items"), "6");
}

// Shows when a source group does not get its derived id: g2 because g1 has taken it, g3 because a
// trashed group of the target holds it, g4 because it is deleted itself. All three get version 7
// ids.
TEST_F(VaultMergeTest, GroupIdsThatAreTakenGetTimeOrderedIds) {
  // The merge key lower-cases the name, so "Ops" here gives the same id as the source's "ops".
  const std::string ops_id = derived_item_id(kTargetAccount, group_merge_key("repo", "Ops"));
  put(target(), ops_id, ItemType::kGroup, {{"kind", "repo"}, {"name", "Ops"}});
  ASSERT_TRUE(vault_delete_item(target(), ops_id).ok());
  put(source(), "g1", ItemType::kGroup, {{"kind", "repo"}, {"name", "Team"}});
  // Normalises to "team" like g1. Groups of the source are not joined with each other, so both are
  // copied and just the first gets the derived id.
  put(source(), "g2", ItemType::kGroup, {{"kind", "repo"}, {"name", " team "}});
  put(source(), "g3", ItemType::kGroup, {{"kind", "repo"}, {"name", "ops"}});
  put(source(), "g4", ItemType::kGroup, {{"kind", "repo"}, {"name", "Gone"}});
  ASSERT_TRUE(vault_delete_item(source(), "g4").ok());

  auto merged = vault_merge_into(target(), source());
  ASSERT_TRUE(merged.ok()) << merged.error().message();
  EXPECT_EQ(merged->imported, 4u);
  EXPECT_EQ(merged->merged_groups, 0u);  // a group in the target's trash is not joined
  const auto& ids = merged->id_map;
  EXPECT_EQ(ids.at("g1"), derived_item_id(kTargetAccount, group_merge_key("repo", "team")));
  for (const char* id : {"g2", "g3", "g4"}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(ids.at(id)[14], '7');
  }
  EXPECT_TRUE(target_item(ids.at("g4")).deleted);
}

// Four files with different gaps, and a note that refers to two of them. Three files arrive with 4
// + 2 + 0 = 6 blobs, and the one that lacks a chunk is left out whole.
TEST_F(VaultMergeTest, FileItemsAreResealedForTheirNewIds) {
  put_file("f-full", {"first chunk", "second chunk"}, {{"thumb", "thumb px"}, {"preview", "pv"}});
  put_file("f-no-thumb", {"only"}, {{"thumb", "t"}, {"preview", "p"}});
  // Images can be done without: when one is gone the file is still copied, just without that
  // member.
  blob_remove(source().blob_dir(), blob_of("f-no-thumb-thumb"));
  put_file("f-partial", {"a", "b"});
  // Content cannot be done without: with one chunk of two gone, the file is skipped and counted,
  // and the merge still succeeds.
  blob_remove(source().blob_dir(), blob_of("f-partial-c1"));
  put_file("f-empty", {});
  put(source(), "n", ItemType::kNote, {{"files", {"f-partial", "f-full"}}});
  // The value set for f-partial must not arrive, since its item does not.
  for (const char* item : {"f-full", "f-partial", "n"})
    ASSERT_TRUE(device_local_set(source(), item, "path", std::string("/home/") + item).ok());

  auto merged = vault_merge_into(target(), source());
  ASSERT_TRUE(merged.ok()) << merged.error().message();
  EXPECT_EQ(merged->skipped_files, 1u);
  EXPECT_EQ(merged->imported, 4u);
  const auto& ids = merged->id_map;
  EXPECT_FALSE(ids.contains("f-partial"));
  // The skipped file has no entry in the id map, so the note keeps its old id as plain text while
  // the id beside it is replaced.
  EXPECT_EQ(target_item(ids.at("n")).body["files"], (json{"f-partial", ids.at("f-full")}));

  const std::string full = ids.at("f-full");
  const json body = target_item(full).body;
  ASSERT_EQ(body["chunks"].size(), 2u);
  EXPECT_EQ(open_target_blob(full, body, body["chunks"][0], ContentPart::kFile, 0, false),
            "first chunk");
  // Opens just with index 1 and the final flag set, which shows that the order and the end of the
  // file survived the copy.
  EXPECT_EQ(open_target_blob(full, body, body["chunks"][1], ContentPart::kFile, 1, true),
            "second chunk");
  EXPECT_EQ(open_target_blob(full, body, body["thumb"]["blob"], ContentPart::kThumb, 0, true),
            "thumb px");
  EXPECT_EQ(open_target_blob(full, body, body["preview"]["blob"], ContentPart::kPreview, 0, true),
            "pv");
  EXPECT_EQ(body["thumb"]["w"], 4);
  EXPECT_EQ(body["name"], "f-full.bin");
  // Version 4 is a random id, while the fixture's blobs have version 5 ids; a copied blob thus
  // never keeps its source id.
  for (const auto& ref : file_item_blob_refs(body, ContentPart::kFile))
    EXPECT_EQ(ref.blob_id[14], '4');

  // Blob rows: one per re-sealed blob, sized as written, waiting for upload at the merge's time.
  const std::string chunk0 = body["chunks"][0];
  EXPECT_EQ(target_query("SELECT file_item_id || ' ' || chunk_index || ' ' || state || ' ' || "
                         "last_access FROM blobs WHERE blob_id = '" +
                         chunk0 + "'"),
            full + " 0 pending_upload 5000");
  // The size is that of the sealed blob: 11 bytes of text plus the overhead of the envelope.
  EXPECT_EQ(target_query("SELECT size FROM blobs WHERE blob_id = '" + chunk0 + "'"),
            std::to_string(std::string("first chunk").size() + kEnvelopeOverhead));
  // Content chunks count from 0 and the two images have negative indexes, so four rows share one
  // file without clashing. The ordered subquery fixes the order in which group_concat joins them.
  EXPECT_EQ(target_query("SELECT group_concat(chunk_index) FROM (SELECT chunk_index FROM blobs "
                         "WHERE file_item_id = '" +
                         full + "' ORDER BY chunk_index)"),
            "-2,-1,0,1");

  const json no_thumb = target_item(ids.at("f-no-thumb")).body;
  EXPECT_FALSE(no_thumb.contains("thumb"));
  EXPECT_TRUE(no_thumb.contains("preview"));
  // A file without content has no chunk that could be absent, so it counts as complete and is
  // copied.
  EXPECT_EQ(target_item(ids.at("f-empty")).body["chunks"], json::array());
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM blobs"), "6");
  // As many files as rows: no blob was written without its row, and no row lacks its file.
  EXPECT_EQ(target_blob_files(), 6u);

  // Per-device values follow the copied items only.
  EXPECT_EQ((*device_local_get(target(), full, "path"))->view(), "/home/f-full");
  EXPECT_EQ((*device_local_get(target(), ids.at("n"), "path"))->view(), "/home/n");
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM device_local"), "2");
}

// When a group joins one of the target, a key both have keeps the target's value ("open") and a
// key only the source has is added ("sort").
TEST_F(VaultMergeTest, PerDeviceValuesOfAJoinedGroupDoNotReplaceTheTargets) {
  put(target(), "t-group", ItemType::kGroup, {{"kind", "repo"}, {"name", "Work"}});
  ASSERT_TRUE(device_local_set(target(), "t-group", "open", "target").ok());
  put(source(), "s-group", ItemType::kGroup, {{"kind", "repo"}, {"name", "work"}});
  ASSERT_TRUE(device_local_set(source(), "s-group", "open", "source").ok());
  ASSERT_TRUE(device_local_set(source(), "s-group", "sort", "name").ok());
  // No item has this id, so it has nothing to follow and is not copied; that leaves the two values
  // of the joined group.
  ASSERT_TRUE(device_local_set(source(), "vanished", "x", "y").ok());

  ASSERT_TRUE(vault_merge_into(target(), source()).ok());
  EXPECT_EQ((*device_local_get(target(), "t-group", "open"))->view(), "target");
  EXPECT_EQ((*device_local_get(target(), "t-group", "sort"))->view(), "name");
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM device_local"), "2");
}

// Merges twice between the same vaults. A source without an installation id leaves the target's
// alone; once it has one, that replaces the target's.
TEST_F(VaultMergeTest, InstallationIdComesFromTheSourceWhenItHasOne) {
  ASSERT_EQ(raw_exec(target_path(), "UPDATE account SET install_id = 'target-install'"), "");
  ASSERT_TRUE(vault_merge_into(target(), source()).ok());
  EXPECT_EQ(target_query("SELECT install_id FROM account"), "target-install");

  ASSERT_EQ(raw_exec(source_path(), "UPDATE account SET install_id = 'source-install'"), "");
  ASSERT_TRUE(vault_merge_into(target(), source()).ok());
  EXPECT_EQ(target_query("SELECT install_id FROM account"), "source-install");
}

// A merge that fails must leave nothing behind. Rolling back the database covers the rows, but the
// blob files lie outside it and have to be removed separately: by then three of f1 and one of f2
// have been written.
TEST_F(VaultMergeTest, AFailureMidwayLeavesTheTargetAsItWas) {
  put(target(), "kept", ItemType::kNote, {{"title", "kept"}});
  ASSERT_EQ(raw_exec(target_path(), "UPDATE account SET install_id = 'target-install'"), "");
  ASSERT_EQ(raw_exec(source_path(), "UPDATE account SET install_id = 'source-install'"), "");
  put(source(), "n", ItemType::kNote, {{"title", "n"}});
  ASSERT_TRUE(device_local_set(source(), "n", "k", "v").ok());
  put_file("f1", {"one", "two"}, {{"thumb", "t"}});
  put_file("f2", {"three", "four"});
  // The second chunk of f2 is there but does not open: the copy fails after f1's blobs and
  // f2's first chunk were written.
  Bytes damaged = *blob_read(source().blob_dir(), blob_of("f2-c1"));
  // One flipped bit leaves the blob present with its right length, so it is not taken for an
  // absent chunk. It fails authentication, and the merge ends with an error and not with a skipped
  // file.
  damaged.back() ^= 1;
  ASSERT_TRUE(blob_write(source().blob_dir(), blob_of("f2-c1"), damaged).ok());

  auto merged = vault_merge_into(target(), source());
  ASSERT_FALSE(merged.ok());
  EXPECT_EQ(merged.error().kind(), VK::kCrypto);
  EXPECT_EQ(merged.error().crypto().kind(), CryptoError::Kind::kDecrypt);
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM items"), "1");
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM blobs"), "0");
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM device_local"), "0");
  EXPECT_EQ(target_query("SELECT install_id FROM account"), "target-install");
  EXPECT_EQ(target_blob_files(), 0u);
  // The index still lists just the kept item; it must not run ahead of the database.
  EXPECT_EQ(target().unlocked()->index.size(), 1u);
}

// A file item whose key cannot be read stops the merge as corrupt and names the member, unlike a
// file with absent blobs, which is skipped. An empty chunk list keeps absent blobs from playing a
// part.
TEST_F(VaultMergeTest, DamagedFileBodiesAreCorrupt) {
  struct Case {
    const char* name;
    json body;
    const char* detail;
  };
  const Case kCases[] = {
      {"no file key", {{"chunks", json::array()}}, "file_key"},
      {"file key not text", {{"chunks", json::array()}, {"file_key", 1}}, "file_key"},
      {"file key not base64", {{"chunks", json::array()}, {"file_key", "a b"}}, "file_key"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Every case uses the same id, so the row is purged at the end of each round; a mere deletion
    // would keep it in the trash and the next insert would meet it.
    put(source(), "f", ItemType::kFile, c.body);
    auto merged = vault_merge_into(target(), source());
    ASSERT_FALSE(merged.ok());
    EXPECT_EQ(merged.error(), VaultError::corrupt(c.detail));
    ASSERT_TRUE(vault_purge_item(source(), "f").ok());
  }
  EXPECT_EQ(target_query("SELECT COUNT(*) FROM items"), "0");
}

// Each vault is locked in turn while the other is open, because the merge needs both keys: the
// source's to open items and the target's to seal them.
TEST_F(VaultMergeTest, BothVaultsMustBeUnlocked) {
  vault_lock(source());
  EXPECT_EQ(vault_merge_into(target(), source()).error().kind(), VK::kLocked);
  // Hands over a clone, since the fixture keeps its own key for sealing.
  ASSERT_TRUE(vault_unlock_with_key(source(), source_->key.clone()).ok());
  vault_lock(target());
  EXPECT_EQ(vault_merge_into(target(), source()).error().kind(), VK::kLocked);
}

// Only values are replaced, not member names: {"a": "a"} becomes {"a": "A"}. A text must equal an
// id as a whole, so "ab" stays, and numbers, booleans and null pass through.
TEST(JsonRemapStrings, ReplacesWholeTextsAnywhere) {
  const std::map<std::string, std::string> ids = {{"a", "A"}, {"b", "B"}};
  json value = {
      {"a", "a"}, {"list", {"b", "ab", 1, nullptr, {{"deep", "a"}}}}, {"n", 1.5}, {"t", true}};
  json_remap_strings(value, ids);
  EXPECT_EQ(value, (json{{"a", "A"},
                         {"list", {"B", "ab", 1, nullptr, {{"deep", "A"}}}},
                         {"n", 1.5},
                         {"t", true}}));
}

TEST(GroupMergeKey, TrimsAndLowerCasesTheName) {
  using namespace std::string_literals;
  // Trimming covers Unicode spaces such as U+3000. The parts are separated by NUL bytes, so kind
  // and name cannot run into each other; the s suffix is needed because a plain C string would end
  // at the first NUL.
  EXPECT_EQ(group_merge_key("repo", " Work\u3000"), "group\0repo\0work"s);
  // Lower-casing depends on position: a capital sigma at the end of a word becomes ς, elsewhere σ.
  // An empty kind still keeps its separator, hence two NULs in a row.
  EXPECT_EQ(group_merge_key("", "ΣΑΣ"), "group\0\0σας"s);  // final sigma
}

}  // namespace
}  // namespace qm::core
