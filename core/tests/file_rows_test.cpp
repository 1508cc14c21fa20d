// The blob rows of file items and the manifests read from their bodies, on a real vault file.
#include "qm/core/vault/file_rows.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/util/base64.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_manifest.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "test_vault.h"

namespace qm::core {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;
using VK = VaultError::Kind;

// Imports and hand-written bodies share this id, so a test can make them collide.
constexpr const char* kId = "0190a3e4-0000-7000-8000-00000000f11e";

class FileRowsTest : public test::VaultFileTest {
 protected:
  // Seals `size` bytes with a thumbnail and a preview and stores them as the item kId.
  DbResult<ItemSummary> import(std::size_t size, bool images = true) {
    // Each call replaces the content and its sealed form, so the members describe the latest
    // import. The image slots change only when images are asked for.
    content_ = Bytes(size, 0x41);
    // The blobs are on disk before the vault hears of them: the import below gets their ids, never
    // the content.
    sealed_ = *file_seal_bytes(vault().blob_dir(), kId, file_key_, content_);
    if (images) {
      for (auto [slot, part] :
           {std::pair{&thumb_, ContentPart::kThumb}, std::pair{&preview_, ContentPart::kPreview}}) {
        const Bytes image(300, 0x42);
        // The size recorded for an image is its plain 300 bytes, not the size of the sealed blob.
        const auto stored = *derived_blob_store(vault().blob_dir(), kId, part, file_key_, image);
        *slot = DerivedBlob{stored.first, "image/jpeg", stored.second, image.size(), 20, 15};
      }
    }
    return vault_file_import(vault(),
                             ImportedFile{kId, file_key_, sealed_, thumb_, preview_,
                                          json{{"filename", "a.bin"}, {"notes", nullptr}}});
  }
  // Counts regular files at any depth, leaving folders out. A blob folder that does not exist
  // counts as 0.
  std::size_t blob_files() {
    std::size_t n = 0;
    std::error_code ec;
    if (fs::exists(vault().blob_dir()))
      for (const auto& e : fs::recursive_directory_iterator(vault().blob_dir(), ec))
        n += e.is_regular_file() ? 1 : 0;
    return n;
  }
  // Stores a body as given, with no blob rows, so tests can write bodies an import would not make.
  // A failing ASSERT leaves only this helper, and the calling test goes on.
  void put_body(json body) {
    ASSERT_TRUE(vault_insert_item(vault(), kId, ItemType::kFile, body).ok());
  }

  Key32 file_key_ = *random_key32();
  Bytes content_;
  SealedContent sealed_;
  // Empty until an import with images, which is how an import without them passes none.
  std::optional<DerivedBlob> thumb_, preview_;
};

TEST_F(FileRowsTest, ImportStoresRowsThenTheItem) {
  clock_.set_wall(4242);
  // Two full chunks and one byte over make three chunks, indexes 0 to 2, the last holding a single
  // byte.
  auto summary = import(2 * kChunkSize + 1);
  ASSERT_TRUE(summary.ok()) << summary.error().message();
  // The images share the table with the chunks under negative indexes, -1 for the thumbnail and -2
  // for the preview. Ordering by rowid shows the order of insertion.
  EXPECT_EQ(query("SELECT group_concat(chunk_index || ':' || state || ':' || last_access, ' ') "
                  "FROM (SELECT * FROM blobs ORDER BY rowid)"),
            "0:pending_upload:4242 1:pending_upload:4242 2:pending_upload:4242 "
            "-1:pending_upload:4242 -2:pending_upload:4242");
  // The row keeps the stored size: the last chunk has one plain byte, yet its blob takes 65577.
  EXPECT_EQ(query("SELECT size FROM blobs WHERE chunk_index = 2"), "65577");
  EXPECT_EQ(query("SELECT COUNT(*) FROM blobs WHERE local_path IS NULL"), "5");

  const Item item = *vault_get_item(vault(), kId);
  EXPECT_EQ(item.body["filename"], "a.bin");
  EXPECT_FALSE(item.body.contains("notes"));  // null members are never stored
  // Unlike the row's size, the body's size is the length of the plain content.
  EXPECT_EQ(item.body["size"], 2 * kChunkSize + 1);
  EXPECT_EQ(item.body["chunks"], json(sealed_.chunks));
  EXPECT_EQ(item.body["imported_at"], 4242);
  EXPECT_EQ(
      item.body["thumb"],
      (json{
          {"blob", thumb_->blob_id}, {"size", 300}, {"w", 20}, {"h", 15}, {"mime", "image/jpeg"}}));
  // A hundred base64 characters hold 73 to 75 bytes, so this is the sealed key; 32 bare bytes
  // would need only 44 characters.
  EXPECT_EQ(item.body["file_key"].get<std::string>().size(), 100u);
  EXPECT_TRUE(summary->file->has_thumb && summary->file->has_preview);

  // The manifest opens the key; the content reads back whole.
  auto manifest = file_manifest_load(vault(), kId, ContentPart::kFile);
  ASSERT_TRUE(manifest.ok()) << manifest.error().message();
  EXPECT_TRUE(manifest->file_key.equals(file_key_));
  EXPECT_EQ(manifest->sha256, sealed_.sha256);
  auto back = file_read_chunks(vault().blob_dir(), *manifest);
  ASSERT_TRUE(back.ok());
  EXPECT_TRUE(back->equals(content_));
  auto thumb = file_manifest_load(vault(), kId, ContentPart::kThumb);
  ASSERT_TRUE(thumb.ok());
  EXPECT_EQ(thumb->size, 300u);
  // The body's thumb object carries no hash, so the manifest has none to offer.
  EXPECT_FALSE(thumb->sha256.has_value());
}

TEST_F(FileRowsTest, AnItemThatCannotBeStoredTakesItsRowsAndBlobsAlong) {
  // Taking the id first makes the item's insert fail once import() has already written its blobs,
  // one chunk and two images. The failed import must then leave neither rows nor files.
  put_body({{"filename", "already here"}});
  auto summary = import(10);
  ASSERT_FALSE(summary.ok());
  EXPECT_EQ(summary.error().kind(), VK::kDatabase);
  EXPECT_EQ(query("SELECT COUNT(*) FROM blobs"), "0");
  EXPECT_EQ(blob_files(), 0u);

  vault_lock(vault());
  // Sealing needs only the folder and the file key, so it still works on a locked vault; it is
  // vault_file_import that refuses.
  EXPECT_EQ(import(10).error().kind(), VK::kLocked);
}

TEST_F(FileRowsTest, MissingBlobsAndTheRowsOfVanishedFiles) {
  // Two chunks and no images, so the counts of rows below concern chunks alone.
  ASSERT_TRUE(import(kChunkSize + 1, false).ok());
  EXPECT_TRUE(*file_all_chunks_local(vault(), kId, ContentPart::kFile));
  // Called without a state, this is true while the rows are pending_upload and false once they are
  // all cached.
  EXPECT_TRUE(*blob_count_in_state(vault(), kId));

  fs::remove(*blob_path(vault().blob_dir(), sealed_.chunks[1]));
  using Missing = std::vector<std::pair<std::int64_t, std::string>>;
  // Each missing blob comes as its chunk index and blob id; chunk 0 still has its file and is left
  // out.
  EXPECT_EQ(*file_missing_blobs(vault(), kId, ContentPart::kFile),
            (Missing{{1, sealed_.chunks[1]}}));
  EXPECT_EQ(query("SELECT COUNT(*) FROM blobs"), "2");  // a blob waiting for upload keeps its row

  exec("UPDATE blobs SET state = 'cached'");
  EXPECT_FALSE(*blob_count_in_state(vault(), kId));
  // These queries also tidy up: by the count that follows, the cached row of chunk 1 is deleted,
  // while chunk 0 keeps its row because its file is there.
  EXPECT_FALSE(*file_all_chunks_local(vault(), kId, ContentPart::kFile));
  EXPECT_EQ(query("SELECT COUNT(*) FROM blobs"), "1");  // a cached row whose file is gone goes

  exec("DELETE FROM blobs");  // a file with no row is not here either
  // Chunk 0's file is still on disk, yet both chunks count as missing: being local takes a row as
  // well as a file.
  EXPECT_EQ(file_missing_blobs(vault(), kId, ContentPart::kFile)->size(), 2u);
  EXPECT_FALSE(*blob_count_in_state(vault(), "no such item"));
  // A part the item does not have gives an empty list, not an error.
  EXPECT_TRUE(file_missing_blobs(vault(), kId, ContentPart::kThumb)->empty());
}

TEST_F(FileRowsTest, FilesOnlyOnTheServerAreCountedInTheTrashTooAndNotWhileLocked) {
  ASSERT_TRUE(import(kChunkSize + 1, false).ok());
  EXPECT_EQ(*files_remote_only(vault()), 0u);
  // Losing one of the two chunks is enough for the file to count, and it counts once, not per
  // chunk.
  fs::remove(*blob_path(vault().blob_dir(), sealed_.chunks[0]));
  EXPECT_EQ(*files_remote_only(vault()), 1u);
  ASSERT_TRUE(vault_delete_item(vault(), kId).ok());
  EXPECT_EQ(*files_remote_only(vault()), 1u) << "a file in the trash still counts";
  vault_lock(vault());
  EXPECT_EQ(files_remote_only(vault()).error().kind(), VK::kLocked);
}

TEST_F(FileRowsTest, TouchAndDelete) {
  // One chunk, a thumbnail and a preview give three rows, stamped with the fixture's starting time
  // of 1000.
  ASSERT_TRUE(import(5).ok());
  clock_.set_wall(9000);
  // Rows are picked by blob id. The preview is not named, so the third row keeps 1000.
  ASSERT_TRUE(blobs_touch(vault(), {sealed_.chunks[0], thumb_->blob_id}).ok());
  EXPECT_EQ(
      query("SELECT group_concat(last_access, ' ') FROM (SELECT * FROM blobs ORDER BY rowid)"),
      "9000 9000 1000");
  EXPECT_TRUE(blobs_touch(vault(), {}).ok());
  // Removes the files along with the rows, those of the images included.
  ASSERT_TRUE(blobs_delete_for_item(vault(), kId).ok());
  EXPECT_EQ(query("SELECT COUNT(*) FROM blobs"), "0");
  EXPECT_EQ(blob_files(), 0u);
}

TEST_F(FileRowsTest, ManifestsOfDamagedBodies) {
  // The file key is sealed under the vault key and bound to the item's id. The case with a key
  // sealed for "other" therefore fails to decrypt, though its base64 is sound.
  const Bytes sealed_key = *envelope_seal(key(), aad_file_key(kId), file_key_.view());
  const std::string good_key = base64_encode(sealed_key);
  // A well-formed blob id with no file behind it. The complete case still loads, so a manifest
  // does not check that its blobs exist.
  const std::string chunk = "0c1d2e3f-4a5b-4c6d-8e7f-8091a2b3c4d5";
  // An absent part, or one of the wrong shape such as a thumb that is a string, reads as item not
  // found. A damaged field is reported as corrupt data with the field's name. The size must be a
  // JSON integer: 1.0 is refused though it equals 1. A blob id that is a path is refused before it
  // can lead out of the blob folder.
  const struct {
    const char* name;
    json body;
    ContentPart part;
    std::string message;
  } cases[] = {
      {"complete",
       {{"file_key", good_key}, {"chunks", {chunk}}, {"size", 1}},
       ContentPart::kFile,
       "ok"},
      {"no thumbnail",
       {{"file_key", good_key}, {"chunks", {chunk}}, {"size", 1}},
       ContentPart::kThumb,
       "条目不存在"},
      {"thumbnail not an object",
       {{"file_key", good_key}, {"thumb", "x"}, {"size", 1}},
       ContentPart::kThumb,
       "条目不存在"},
      {"no chunks", {{"file_key", good_key}, {"size", 1}}, ContentPart::kFile, "条目不存在"},
      {"key not base64",
       {{"file_key", "***"}, {"chunks", {chunk}}, {"size", 1}},
       ContentPart::kFile,
       "数据损坏：file_key"},
      {"key missing", {{"chunks", {chunk}}, {"size", 1}}, ContentPart::kFile, "数据损坏：file_key"},
      {"key of another item",
       {{"file_key", base64_encode(*envelope_seal(key(), aad_file_key("other"), file_key_.view()))},
        {"chunks", {chunk}},
        {"size", 1}},
       ContentPart::kFile,
       "解密失败"},
      {"path as blob id",
       {{"file_key", good_key}, {"chunks", {"../../../x"}}, {"size", 1}},
       ContentPart::kFile,
       "数据损坏：chunks"},
      {"no size",
       {{"file_key", good_key}, {"chunks", {chunk}}},
       ContentPart::kFile,
       "数据损坏：file size"},
      {"float size",
       {{"file_key", good_key}, {"chunks", {chunk}}, {"size", 1.0}},
       ContentPart::kFile,
       "数据损坏：file size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case reuses kId, so the former item must go first. On the first pass there is nothing
    // to purge, and that must succeed too.
    ASSERT_TRUE(vault_purge_item(vault(), kId).ok());
    put_body(c.body);
    auto m = file_manifest_load(vault(), kId, c.part);
    EXPECT_EQ(m.ok() ? "ok" : m.error().message(), c.message);
  }
  ASSERT_TRUE(vault_create_item(vault(), ItemType::kNote, {{"title", "n"}}).ok());
  // The note is the latest item added, so its entry is the last in the index.
  const std::string note = vault().unlocked()->index.entries().back().id;
  // An item that exists but is no file gets the same error as one that does not exist.
  EXPECT_EQ(file_manifest_load(vault(), note, ContentPart::kFile).error().kind(),
            VK::kItemNotFound);
}

}  // namespace
}  // namespace qm::core
