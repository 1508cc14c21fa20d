// The local cache of file content: its totals and the eviction of whole files by last use, on a
// real vault file.
#include "qm/core/vault/file_cache.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "qm/core/files/blob_id.h"
#include "qm/core/vault/blob_store.h"
#include "qm/core/vault/file_rows.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "test_vault.h"

namespace qm::core {
namespace {

constexpr std::uint64_t kMiB = 1048576;

class FileCacheTest : public test::VaultFileTest {
 protected:
  // A cached content chunk of `item` of `size` bytes last used at `last_access`, with its file.
  std::string cached(const std::string& item, std::uint64_t size, std::int64_t last_access,
                     std::int64_t chunk_index = 0, const char* state = "cached") {
    std::string id = *blob_id_new();
    EXPECT_TRUE(blob_write(vault().blob_dir(), id, Bytes(8, 1)).ok());
    exec(
        "INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, state, last_access) "
        "VALUES ('" +
        id + "', '" + item + "', " + std::to_string(chunk_index) + ", " + std::to_string(size) +
        ", '" + state + "', " + std::to_string(last_access) + ")");
    blobs_[item].push_back(id);
    return id;
  }
  void connect() { exec("UPDATE account SET server_url = 'https://sync.test', device_id = 'd'"); }
  // The items that still have cached content, in name order.
  std::string left() {
    return query(
        "SELECT COALESCE(group_concat(file_item_id, ' '), '') FROM (SELECT DISTINCT file_item_id "
        "FROM "
        "blobs WHERE state = 'cached' AND chunk_index >= 0 ORDER BY file_item_id)");
  }
  // Three files of 50 MiB used in the order a, b, c.
  void three_files() {
    cached("a", 30 * kMiB, 10);
    cached("a", 20 * kMiB, 11);
    cached("b", 50 * kMiB, 20);
    cached("c", 50 * kMiB, 30);
  }

  std::map<std::string, std::vector<std::string>> blobs_;
};

TEST_F(FileCacheTest, TotalsCountContentPendingAndDerivedApart) {
  EXPECT_EQ(*blob_usage(vault()), BlobUsage{});
  cached("a", 100, 1);
  cached("a", 7, 1, -1);
  cached("a", 9, 1, -2);
  cached("b", 1000, 1, 0, "pending_upload");
  cached("b", 5, 1, -1, "pending_upload");
  EXPECT_EQ(*blob_usage(vault()), (BlobUsage{100, 1005, 16}));
  vault_lock(vault());
  EXPECT_EQ(*blob_usage(vault()), (BlobUsage{100, 1005, 16}));  // rows only: works while locked
}

TEST_F(FileCacheTest, EvictsWholeFilesLeastRecentlyUsedFirst) {
  const struct {
    const char* name;
    bool connected;
    std::uint64_t limit;
    std::vector<std::string> spared;
    const char* offline;  // an item kept offline, or none
    const char* pending;  // an item with one blob still waiting for upload, or none
    std::uint64_t evicted;
    const char* left;
  } cases[] = {
      {"not connected", false, 0, {}, nullptr, nullptr, 0, "a b c"},
      {"total equals the limit after one",
       true,
       100 * kMiB,
       {},
       nullptr,
       nullptr,
       50 * kMiB,
       "b c"},
      {"within the limit", true, 150 * kMiB, {}, nullptr, nullptr, 0, "a b c"},
      {"shown file spared", true, 100 * kMiB, {"a"}, nullptr, nullptr, 50 * kMiB, "a c"},
      {"offline file spared", true, 100 * kMiB, {}, "a", nullptr, 50 * kMiB, "a c"},
      {"not yet uploaded spared", true, 100 * kMiB, {}, nullptr, "a", 50 * kMiB, "a c"},
      {"clear", true, 0, {}, nullptr, nullptr, 150 * kMiB, ""},
      {"clear with every rule", true, 0, {"b"}, "c", "a", 0, "a b c"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    exec(
        "DELETE FROM blobs; DELETE FROM device_local;"
        "UPDATE account SET server_url = NULL, device_id = NULL");
    blobs_.clear();
    three_files();
    cached("c", 4, 40, -1);  // a thumbnail: never evicted, never counted
    if (c.connected)
      connect();
    if (c.offline) {
      ASSERT_TRUE(device_local_set(vault(), c.offline, "offline", "1").ok());
    }
    if (c.pending)
      cached(c.pending, 3, 50, 1, "pending_upload");
    const BlobUsage before = *blob_usage(vault());
    EXPECT_EQ(*blob_cache_evict(vault(), c.limit, c.spared), c.evicted);
    EXPECT_EQ(left(), c.left);
    const BlobUsage after = *blob_usage(vault());
    EXPECT_EQ(after.cached, before.cached - c.evicted);
    EXPECT_EQ(after.pending, before.pending);
    EXPECT_EQ(after.derived, before.derived);
    // An evicted file's blob files are gone with its rows.
    for (const auto& [item, ids] : blobs_)
      for (const std::string& id : ids)
        EXPECT_EQ(blob_exists(vault().blob_dir(), id),
                  query("SELECT COUNT(*) FROM blobs WHERE blob_id = '" + id + "'") == "1")
            << item;
  }
}

TEST_F(FileCacheTest, MissingBlobFilesAndLockedVaults) {
  connect();
  three_files();
  blob_remove(vault().blob_dir(), blobs_["a"][0]);  // already gone: its row goes all the same
  EXPECT_EQ(*blob_cache_evict(vault(), 100 * kMiB, {}), 50 * kMiB);
  EXPECT_EQ(left(), "b c");

  // The offline mark cannot be read while locked.
  vault_lock(vault());
  const auto locked = blob_cache_evict(vault(), 0, {});
  ASSERT_FALSE(locked.ok());
  EXPECT_EQ(locked.error().kind(), VaultError::Kind::kLocked);
  // Nothing to examine: no key needed.
  EXPECT_EQ(*blob_cache_evict(vault(), 200 * kMiB, {}), 0u);
}

TEST_F(FileCacheTest, TransferRows) {
  ASSERT_TRUE(vault_insert_item(vault(), "f", ItemType::kFile, {{"filename", "f"}}).ok());
  const std::string chunk = cached("f", 10, 1, 0, "pending_upload");
  const std::string thumb = cached("f", 4, 1, -1, "pending_upload");
  cached("gone", 99, 1, 0, "pending_upload");  // its item does not exist: not listed
  const auto pending = *blobs_in_state(vault());
  ASSERT_EQ(pending.size(), 2u);
  EXPECT_EQ(pending[0].blob_id, thumb);  // a file's derived images come before its chunks
  EXPECT_EQ(pending[1].blob_id, chunk);
  EXPECT_EQ(pending[1].size, 10u);

  clock_.set_wall(5000);
  ASSERT_TRUE(blob_row_upsert_cached(vault(), chunk, "other", 7, 77).ok());
  EXPECT_EQ(
      query("SELECT file_item_id || '|' || chunk_index || '|' || size || '|' || state || '|' || "
            "last_access FROM blobs WHERE "
            "blob_id = '" +
            chunk + "'"),
      "f|0|10|cached|5000");
  const std::string fresh = *blob_id_new();
  ASSERT_TRUE(blob_row_upsert_cached(vault(), fresh, "f", 1, 12).ok());
  EXPECT_EQ(query("SELECT state || '|' || size FROM blobs WHERE blob_id = '" + fresh + "'"),
            "cached|12");
}

}  // namespace
}  // namespace qm::core
