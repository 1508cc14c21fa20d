/*
 * Checks the summary shown before a reset: the connected email, the admin role, the number of
 * items and whether changes still wait for upload. Most states are written straight into the
 * database with SQL, which needs no server. One table covers the connection, the role and waiting
 * file chunks, and a second test adds a real item and compares the summary before and after
 * locking.
 */
#include <gtest/gtest.h>

#include "vault_test_bed.h"

namespace qm::app {
namespace {

using testbed::VaultTestBed;

// Runs one statement on the open vault's database.
void run_sql(AppState& state, std::string_view sql) {
  // An ASSERT needs a void function and leaves only this helper, so the calling test goes on with
  // the failure recorded.
  auto done = state.with_vault([sql](core::Vault& vault) { return vault.db().exec(sql); });
  ASSERT_TRUE(done.ok()) << done.error().message;
}

TEST(ResetPreviewTest, ConnectionRoleItemsAndWaitingChanges) {
  // An email of null means never connected, while an empty one means connected with no email
  // stored. The role is compared exactly, so "Admin" is not admin.
  const struct {
    const char* name;
    bool unlocked;
    const char* setup;
    const char* answer;
  } kCases[] = {
      {"never_connected", true, "",
       R"({"ok":{"email":null,"admin":false,"items":0,"pending":false}})"},
      {"connected_admin_locked", false,
       "UPDATE account SET server_url = 'https://sync.example', device_id = 'd1', "
       "email = 'a@b.c', role = 'admin'",
       R"({"ok":{"email":"a@b.c","admin":true,"items":0,"pending":false}})"},
      {"role_differs_in_case", true,
       "UPDATE account SET server_url = 'https://sync.example', device_id = 'd1', role = 'Admin'",
       R"({"ok":{"email":"","admin":false,"items":0,"pending":false}})"},
      // A new file whose chunks still upload exists only here, though its item is held back.
      {"file_chunks_waiting", true,
       "UPDATE account SET server_url = 'https://sync.example', device_id = 'd1';"
       "INSERT INTO blobs (blob_id, file_item_id, chunk_index, size, local_path, state) "
       "VALUES ('b1', 'f1', 0, 10, 'x', 'pending_upload')",
       R"({"ok":{"email":"","admin":false,"items":0,"pending":true}})"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    VaultTestBed bed;
    bed.install_prepared(c.unlocked);
    // An empty setup leaves the prepared vault as it is.
    if (*c.setup)
      run_sql(bed.state(), c.setup);
    EXPECT_EQ(bed.call("reset_preview"), c.answer);
  }
}

TEST(ResetPreviewTest, CountsListedItemsOnlyWhileUnlocked) {
  VaultTestBed bed;
  bed.install_prepared(true);
  run_sql(bed.state(), "UPDATE account SET server_url = 'https://sync.example', device_id = 'd1'");
  // Only the presence of "ok" is checked, since this test needs the item to exist and not the
  // details of the answer.
  ASSERT_NE(bed.call("create_item", R"({"itemType":"api_key","data":{"name":"k","key":"sk-1"}})")
                .find(R"("ok")"),
            std::string::npos);
  EXPECT_EQ(bed.call("reset_preview"),
            R"({"ok":{"email":"","admin":false,"items":1,"pending":true}})");
  bed.call("lock");
  // Locking drops the count from 1 to 0, but the waiting change is still reported, so a locked
  // vault does not hide that something would be lost.
  EXPECT_EQ(bed.call("reset_preview"),
            R"({"ok":{"email":"","admin":false,"items":0,"pending":true}})");
}

}  // namespace
}  // namespace qm::app
