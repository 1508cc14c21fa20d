// Whole sync passes between real vault files through the test server: two devices converge,
// edits on both are merged, a rolled-back or tampering server is caught, and nothing secret
// reaches the server.
#include <gtest/gtest.h>

#include "account_server.h"
#include "qm/core/crypto/kdf.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/sync_pass.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/clock.h"
#include "qm/core/util/hex.h"
#include "qm/core/vault/item_index.h"
#include "qm/core/vault/vault_sync.h"
#include "sync_device.h"

namespace qm::core::sync {
namespace {

using json = nlohmann::json;
using test::kPassword;
using test::SyncDevice;

const DeviceInfo kDevice{"pc", "linux"};

// Two devices share one account on one server, each with its own vault file and its own session
// token. A change reaches the other device only when both have synced: first the one that made it,
// then the one that receives it.
class VaultSyncPass : public ::testing::Test {
 protected:
  // Device a registers a new account; device b logs in to it and gets its own vault.
  void SetUp() override {
    a_.create();
    auto registered = register_account(anonymous(), a_.ref(), "a@b.c", kPassword, *a_.secret_key,
                                       std::nullopt, kDevice);
    ASSERT_TRUE(registered.ok()) << registered.error().message();
    token_a_ = std::string(registered->token.view());
    // Device b has no vault before this call; the login returns the vault and the session as a
    // pair. It needs a's secret key in addition to the password.
    auto login = login_account(anonymous(), b_.path(), "a@b.c", kPassword, *a_.secret_key, kDevice);
    ASSERT_TRUE(login.ok()) << login.error().message();
    b_.vault.emplace(std::move(login->first));
    token_b_ = std::string(login->second.token.view());
  }
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  SyncClient anonymous() const { return SyncClient::make(server_.base_url()).value(); }

  // The token is picked by the device's address: a_ gets its own, any other device gets b's. A
  // third device in a test would need a token of its own here.
  SyncResult<SyncReport> sync(SyncDevice& device) {
    const std::string& token = &device == &a_ ? token_a_ : token_b_;
    auto bookkeeping = device.bookkeeping();
    return run_sync(anonymous().with_token(token), bookkeeping);
  }
  // For passes that must succeed. A failure is recorded and an empty report returned, so the test
  // runs on with zero counts.
  SyncReport synced(SyncDevice& device) {
    auto report = sync(device);
    EXPECT_TRUE(report.ok()) << report.error().message();
    return report.ok() ? *report : SyncReport{};
  }
  std::int64_t last_seen(SyncDevice& device) { return *vault_last_seen_revision(*device.vault); }
  std::string account_id() { return a_.vault->account().id; }

  test::AccountServer server_;
  SyncDevice a_;
  SyncDevice b_;
  std::string token_a_;
  std::string token_b_;
};

// Three items go up from a and come down to b, one of them already deleted; then an edit travels
// back from b to a.
TEST_F(VaultSyncPass, TwoDevicesConverge) {
  const std::string key = a_.add(ItemType::kApiKey, {{"name", "k"}, {"key", "sk-1"}});
  const std::string note = a_.add(ItemType::kNote, {{"title", "n"}, {"content", "text"}});
  const std::string gone = a_.add(ItemType::kGroup, {{"name", "g"}});
  // Deleted before the first sync, the group still counts as an item to send: the server's
  // revision ends at 3, one for each item, and b receives it as trash.
  ASSERT_TRUE(vault_delete_item(*a_.vault, gone).ok());
  const SyncReport first = synced(a_);
  EXPECT_EQ(first.conflicts, 0u);
  EXPECT_FALSE(*vault_count_dirty(*a_.vault));
  EXPECT_EQ(last_seen(a_), 3);
  EXPECT_TRUE((*vault_sync_state(*a_.vault))->last_sync_at.has_value());

  const SyncReport pulled = synced(b_);
  EXPECT_EQ(pulled.pulled, 3u);
  EXPECT_EQ(last_seen(b_), 3);
  for (const std::string& id : {key, note, gone})
    EXPECT_EQ(b_.body(id), a_.body(id)) << id;
  // The three pulled items split into one in the trash and two in the list.
  EXPECT_EQ(vault_list_trash(*b_.vault)->size(), 1u);
  EXPECT_EQ(vault_list_summaries(*b_.vault, std::nullopt)->size(), 2u);
  EXPECT_FALSE(*vault_count_dirty(*b_.vault));

  b_.edit(note, {{"title", "n"}, {"content", "edited on b"}});
  synced(b_);
  synced(a_);
  EXPECT_EQ(a_.body(note)["content"], "edited on b");
  // b's edit took revision 4, which a has now seen.
  EXPECT_EQ(last_seen(a_), 4);
}

TEST_F(VaultSyncPass, EditsOnBothDevicesAreMerged) {
  const std::string id = a_.add(ItemType::kApiKey, {{"name", "k"}, {"key", "sk-1"}, {"note", ""}});
  synced(a_);
  synced(b_);
  // The clock puts a's edit a second ahead. That must not matter in this first round, because no
  // member was changed to two different values.
  const ManualClock a_later(qm::now_ms() + 1000);
  a_.vault->set_clock(a_later);
  a_.edit(id, {{"name", "renamed on a"}, {"key", "sk-1"}, {"note", "same"}});
  b_.edit(id, {{"name", "k"}, {"key", "sk-2 from b"}, {"note", "same"}});
  synced(a_);
  // b's push meets a's accepted change: merged against the shared base, then pushed again.
  const SyncReport merged = synced(b_);
  EXPECT_EQ(merged.conflicts, 0u);
  synced(a_);
  // Against the base name "k", key "sk-1" and empty note, a changed the name and b the key, so
  // both changes stay. Both set the note to "same", which is no conflict.
  const json expected = {{"name", "renamed on a"}, {"key", "sk-2 from b"}, {"note", "same"}};
  EXPECT_EQ(a_.body(id), expected);
  EXPECT_EQ(b_.body(id), expected);
  EXPECT_FALSE(*vault_count_dirty(*a_.vault));
  EXPECT_FALSE(*vault_count_dirty(*b_.vault));

  // The same member on both: the later change wins and the conflict is counted.
  a_.edit(id, {{"name", "older"}, {"key", "sk-2 from b"}, {"note", "same"}});
  // A minute ahead, against a's one second, makes b's edit the later one whatever time the test
  // itself takes. Both edits start from the name "renamed on a".
  const ManualClock b_later(qm::now_ms() + 60'000);
  b_.vault->set_clock(b_later);
  b_.edit(id, {{"name", "newer"}, {"key", "sk-2 from b"}, {"note", "same"}});
  synced(a_);
  EXPECT_EQ(synced(b_).conflicts, 1u);
  // The merged item exists only on b and the server until a pulls it.
  synced(a_);
  EXPECT_EQ(a_.body(id)["name"], "newer");
}

// The snapshot is taken at revision 1 and the device then syncs up to 3, so after the restore the
// server is behind what the device remembers.
TEST_F(VaultSyncPass, ARolledBackServerIsFoundOnPullAndOnPush) {
  a_.add(ItemType::kNote, {{"title", "1"}});
  synced(a_);
  server_.snapshot("before");
  a_.add(ItemType::kNote, {{"title", "2"}});
  a_.add(ItemType::kNote, {{"title", "3"}});
  synced(a_);
  ASSERT_EQ(last_seen(a_), 3);
  server_.restore("before");

  // Nothing is waiting to be pushed here, so the rollback has to be noticed from the pull alone.
  auto pulled = sync(a_);
  ASSERT_FALSE(pulled.ok());
  EXPECT_EQ(pulled.error(), SyncError::rollback());
  // The server accepts this push as its revision 2, still below what this device has seen.
  a_.add(ItemType::kNote, {{"title", "4"}});
  auto pushed = sync(a_);
  ASSERT_FALSE(pushed.ok());
  EXPECT_EQ(pushed.error(), SyncError::rollback());
  // The remembered revision is not lowered to the server's, and the new note stays marked as
  // unsent.
  EXPECT_EQ(last_seen(a_), 3);
  EXPECT_TRUE(*vault_count_dirty(*a_.vault)) << "nothing of the rolled-back answer was applied";
}

// Two kinds of altered data get different treatment: an item with a foreign type tag is left out
// and the pass goes on, while an envelope under the wrong id fails the whole pass.
TEST_F(VaultSyncPass, TamperedItemsStopThePassAndForeignTagsAreSkipped) {
  const std::string x = a_.add(ItemType::kNote, {{"title", "x"}});
  const std::string y = a_.add(ItemType::kNote, {{"title", "y"}});
  synced(a_);
  // Only x's tag is replaced; y is untouched and must still arrive in the same pass.
  server_.set_type_enc(account_id(), x, "AAAAAAAAAAAAAAAAAAAAAA==");
  const SyncReport skipped = synced(b_);
  EXPECT_EQ(skipped.pulled, 2u) << "the item with the foreign tag is counted but not stored";
  EXPECT_EQ(vault_get_item(*b_.vault, x).error().kind(), VaultError::Kind::kItemNotFound);
  EXPECT_EQ(b_.body(y)["title"], "y");

  // Each envelope is still one that a made, but now lies under the other item's id. b already
  // holds y, so the checks below can show that its stored copy and its last seen revision survive
  // the failed pass.
  server_.swap_ciphertexts(account_id(), x, y);
  const std::int64_t before = last_seen(b_);
  auto swapped = sync(b_);
  ASSERT_FALSE(swapped.ok());
  EXPECT_EQ(swapped.error().vault()->kind(), VaultError::Kind::kCrypto)
      << "an envelope is bound to its item's id";
  EXPECT_EQ(last_seen(b_), before);
  EXPECT_EQ(b_.body(y)["title"], "y");
}

// Searches what the server holds for the item's plaintext, the password, the secret key and the
// account's keys.
TEST_F(VaultSyncPass, NothingSecretReachesTheServer) {
  const std::string canary = "canary-plaintext-5d1e";
  a_.add(ItemType::kApiKey, {{"name", canary}, {"key", "sk-canary-9f2"}});
  synced(a_);
  synced(b_);
  // b can list the item, so its data did pass through the server and the search below is not
  // looking through an empty store.
  ASSERT_EQ(vault_list_summaries(*b_.vault, std::nullopt)->size(), 1u);

  const Key32& vault_key = a_.vault->unlocked()->vault_key;
  const AccountRow& account = a_.vault->account();
  // Derived again from the password, the secret key and the account's own salt and parameters, to
  // have the master and wrapping keys to search for.
  const MasterSecret master =
      *kdf_master_secret(kPassword, *a_.secret_key, account.salt, account.kdf_params);
  const Key32 wrapping = kdf_wrapping_key(master);
  std::vector<std::string> secrets = {canary, "sk-canary-9f2", kPassword,
                                      std::string(secret_key_to_text(*a_.secret_key).view())};
  // Each key is searched for as raw bytes, base64 and hex, since a leak could take any of these
  // forms. Three keys in three forms and the four texts above make 13 searches.
  for (const Key32* key : {&vault_key, &wrapping, &master.prk()}) {
    secrets.emplace_back(key->view().begin(), key->view().end());
    secrets.push_back(qm::base64_encode(key->view()));
    secrets.push_back(qm::hex_encode(key->view()));
  }
  for (const auto& found : server_.find_texts(secrets))
    ADD_FAILURE() << found;
}

}  // namespace
}  // namespace qm::core::sync
