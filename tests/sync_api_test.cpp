// Every endpoint operation against the test account server, which checks each request strictly
// and records any breach of the protocol as a violation.
#include <gtest/gtest.h>

#include "account_server.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/api.h"
#include "qm/core/util/sha256.h"
#include "qm/testing/cheap_kdf.h"

namespace qm::core::sync {
namespace {

// Equal fills give equal keys, so a number stands in for a password: logging in with the fill used
// at registration succeeds and any other fails.
Key32 key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 32> bytes;
  bytes.fill(fill);
  return Key32(bytes);
}

// A sealed-looking value: version byte 1 and more than 40 bytes.
Bytes envelope_of(std::uint8_t fill) {
  Bytes bytes(60, fill);
  bytes[0] = 1;
  return bytes;
}

class SyncApi : public ::testing::Test {
 protected:
  // Runs after each test, so a breach of the protocol fails the test that caused it even when the
  // client saw a good answer.
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  SyncClient anonymous() { return SyncClient::make(server_.base_url()).value(); }

  // Registers an account whose envelopes are filler bytes (the server never opens them); returns
  // a client with its token.
  SyncClient register_account(const std::string& email, const std::string& account_id,
                              std::uint8_t key_fill = 1) {
    // The fixed values here are what the tests later expect back: the salt of sixteen 7s from a
    // prelogin, the wrapped key of fill 2 from the account, and the platform "linux" from the
    // device list.
    RegisterRequest request;
    request.account_id = account_id;
    request.email = email;
    request.auth_key = key_of(key_fill);
    request.kdf_params = qm::test::kCheapKdf;
    request.salt = Bytes(16, 7);
    request.wrapped_vault_key = envelope_of(2);
    request.key_check = envelope_of(3);
    request.device = {"pc", "linux"};
    auto session = anonymous()
                       .request(HttpMethod::kPost, "/v1/auth/register")
                       .json_body(to_json_secret_text(request).value())
                       .send_json(&read_session_response);
    // An ASSERT cannot be used here, because it returns without a value and this function has to
    // return a client.
    EXPECT_TRUE(session.ok()) << session.error().message();
    return anonymous().with_token(session->token.view());
  }

  // The base is the revision the sender last saw: 0 for an item new to the server. The fill marks
  // the ciphertext, so a test can tell whose version came back.
  SyncItem item(std::string id, std::int64_t base, std::uint8_t fill) {
    return SyncItem{std::move(id), "AAAAAAAAAAAAAAAAAAAAAA==", envelope_of(fill), base, 1000,
                    false};
  }

  test::AccountServer server_;
};

// Walks one account from registration to a changed password, with the login lambda trying keys by
// their fill.
TEST_F(SyncApi, PreloginLoginAndAccount) {
  register_account("a@b.c", "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
  auto known = api_prelogin(anonymous(), "a@b.c");
  ASSERT_TRUE(known.ok()) << known.error().message();
  EXPECT_EQ(known->salt, Bytes(16, 7));
  EXPECT_EQ(kdf_params_from_json(known->kdf_params).value(), qm::test::kCheapKdf);
  // An unknown address gets a stable fake salt, so a prelogin tells nothing.
  auto unknown = api_prelogin(anonymous(), "nobody@b.c");
  ASSERT_TRUE(unknown.ok());
  // Asks a second time and compares, since a salt that changed between calls would give away that
  // the account does not exist.
  EXPECT_EQ(unknown->salt, api_prelogin(anonymous(), "nobody@b.c")->salt);

  auto login = [&](std::uint8_t fill) {
    return anonymous()
        .request(HttpMethod::kPost, "/v1/auth/login")
        .json_body(
            to_json_secret_text(LoginRequest{"a@b.c", key_of(fill), {"pc2", "linux"}}).value())
        .send_json(&read_session_response);
  };
  // Fill 9 was never registered; the account has fill 1.
  auto wrong = login(9);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().status(), 401);
  EXPECT_EQ(wrong.error().code(), "invalid_credentials");
  auto right = login(1);
  ASSERT_TRUE(right.ok()) << right.error().message();
  EXPECT_EQ(right->account.role, "admin");
  // The password change needs a signed-in client, so it uses the token of this login.
  const SyncClient device = anonymous().with_token(right->token.view());
  auto account = api_get_account(device);
  ASSERT_TRUE(account.ok());
  EXPECT_EQ(account->wrapped_vault_key, envelope_of(2));

  // Proves the old key (1), sets the new one (5) and hands in the vault key wrapped anew.
  // Afterwards the old key must fail and the new one work.
  auto changed =
      api_change_password(device, ChangePasswordRequest{key_of(1), key_of(5), envelope_of(4)});
  ASSERT_TRUE(changed.ok()) << changed.error().message();
  EXPECT_EQ(changed->wrapped_vault_key, envelope_of(4));
  EXPECT_FALSE(login(1).ok());
  EXPECT_TRUE(login(5).ok());
}

TEST_F(SyncApi, PullQueryPushAndConflict) {
  const SyncClient device = register_account("a@b.c", "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
  ASSERT_TRUE(api_pull(device, 0).ok());
  ASSERT_TRUE(api_pull(device, -1).ok());
  const auto log = server_.requests();
  // The two pulls were the last requests, so they are the last two entries. Both values of since,
  // -1 included, must reach the server unchanged.
  EXPECT_EQ(log[log.size() - 2].target, "/v1/sync?since=0&limit=500");
  EXPECT_EQ(log.back().target, "/v1/sync?since=-1&limit=500");

  const SyncItem first[] = {item("i1", 0, 5), item("i2", 0, 6)};
  auto pushed = api_push(device, first);
  ASSERT_TRUE(pushed.ok()) << pushed.error().message();
  ASSERT_EQ(pushed->results.size(), 2u);
  // Revisions count up per accepted item, so the second item of the push gets 2.
  EXPECT_EQ(std::get<PushAccepted>(pushed->results[1]).revision, 2);
  // Still names base 0 although the server holds i1 at revision 1, so the push conflicts.
  const SyncItem stale[] = {item("i1", 0, 7)};
  auto conflict = api_push(device, stale);
  ASSERT_TRUE(conflict.ok());
  // A conflict is a result for one item, not a failed call, and it carries the server's copy: fill
  // 5 from the first push, not the 7 just sent.
  const auto& c = std::get<PushConflict>(conflict->results.at(0));
  EXPECT_EQ(c.server.ciphertext, envelope_of(5));
  EXPECT_EQ(c.server.revision, 1);

  // since leaves out the revision it names: of revisions 1 and 2, a pull since 1 brings only i2.
  auto page = api_pull(device, 1);
  ASSERT_TRUE(page.ok());
  ASSERT_EQ(page->items.size(), 1u);
  EXPECT_EQ(page->items[0].id, "i2");
  EXPECT_EQ(page->current_revision, 2);
  EXPECT_FALSE(page->has_more);
}

TEST_F(SyncApi, DevicesAndRevocation) {
  const SyncClient device = register_account("a@b.c", "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
  auto devices = api_list_devices(device);
  ASSERT_TRUE(devices.ok());
  ASSERT_EQ(devices->size(), 1u);
  EXPECT_TRUE(devices->at(0).current);
  EXPECT_EQ(devices->at(0).platform, "linux");

  // The count shows that the malformed id is refused before anything is sent; put into the path as
  // it is, it would lead to another endpoint.
  const std::size_t before = server_.requests().size();
  auto injected = api_revoke_device(device, "x/../../admin/users/1");
  ASSERT_FALSE(injected.ok());
  EXPECT_EQ(injected.error(), SyncError::network("标识符格式不正确"));
  EXPECT_EQ(server_.requests().size(), before);

  // The client revokes the very device its token belongs to, so its next call is answered with
  // 401.
  ASSERT_TRUE(api_revoke_device(device, devices->at(0).id).ok());
  EXPECT_EQ(server_.requests().back().target, "/v1/devices/" + devices->at(0).id);
  EXPECT_TRUE(server_.requests().back().body.empty());
  auto revoked = api_list_devices(device);
  ASSERT_FALSE(revoked.ok());
  EXPECT_EQ(revoked.error().status(), 401);
}

TEST_F(SyncApi, Administration) {
  // The order of registration matters: the first account is the administrator, the second an
  // ordinary member. The member also gets a key of its own, fill 2.
  const SyncClient admin = register_account("admin@b.c", "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
  const SyncClient member = register_account("m@b.c", "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5c", 2);
  auto forbidden = api_admin_stats(member);
  ASSERT_FALSE(forbidden.ok());
  EXPECT_EQ(forbidden.error().code(), "forbidden");

  auto stats = api_admin_stats(admin);
  ASSERT_TRUE(stats.ok()) << stats.error().message();
  EXPECT_EQ(stats->accounts, 2);
  auto users = api_admin_list_users(admin);
  ASSERT_TRUE(users.ok());
  ASSERT_EQ(users->size(), 2u);
  // Index 1 is the member, registered second; no quota has been set for it yet.
  EXPECT_FALSE(users->at(1).quota_bytes);
  // Each of the two updates fills one field and leaves the other as nullopt: first the quota, then
  // the flag that disables the account.
  ASSERT_TRUE(
      api_admin_update_user(admin, users->at(1).id, UpdateUserRequest{std::nullopt, 1000}).ok());
  EXPECT_EQ(api_admin_list_users(admin)->at(1).quota_bytes, 1000);
  ASSERT_TRUE(
      api_admin_update_user(admin, users->at(1).id, UpdateUserRequest{true, std::nullopt}).ok());
  // The member's token was issued before the account was disabled, and it must stop working at
  // once.
  EXPECT_EQ(api_list_devices(member).error().code(), "disabled");

  auto invite = api_admin_create_invite(admin, std::nullopt);
  ASSERT_TRUE(invite.ok()) << invite.error().message();
  // The code comes only with the answer that creates the invite; the list below shows the invite
  // without it.
  EXPECT_TRUE(invite->code);
  auto invites = api_admin_list_invites(admin);
  ASSERT_TRUE(invites.ok());
  ASSERT_EQ(invites->size(), 1u);
  EXPECT_FALSE(invites->at(0).code);
  ASSERT_TRUE(api_admin_delete_invite(admin, invite->id).ok());
  // Deleting the same invite again reports not_found instead of passing silently.
  EXPECT_EQ(api_admin_delete_invite(admin, invite->id).error().code(), "not_found");
  // The id comes from the list fetched earlier, which is a copy and does not change with the
  // server. Only the administrator is left afterwards.
  ASSERT_TRUE(api_admin_delete_user(admin, users->at(1).id).ok());
  EXPECT_EQ(api_admin_list_users(admin)->size(), 1u);
}

TEST_F(SyncApi, Blobs) {
  const SyncClient device = register_account("a@b.c", "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b");
  const Bytes chunk = envelope_of(9);
  // Space is reserved for the chunk's exact size before the upload.
  ASSERT_TRUE(api_reserve_blobs(device, static_cast<std::int64_t>(chunk.size())).ok());
  ASSERT_TRUE(api_upload_blob(device, "b1", "item-1", chunk).ok());
  const auto upload = server_.requests().back();
  EXPECT_EQ(upload.header("x-qm-sha256"), qm::sha256_hex(chunk));
  EXPECT_EQ(upload.header("content-type"), "application/octet-stream");
  // An upload without a body is valid and still carries a hash, here written out so that the check
  // does not depend on the program's own sha256_hex.
  ASSERT_TRUE(api_upload_blob(device, "b2", "item-1", {}).ok());
  EXPECT_EQ(server_.requests().back().header("x-qm-sha256"),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(api_download_blob(device, "b1").value(), chunk);
  // A body over 1 MiB would make libcurl wait for "100 Continue"; the server records that.
  const Bytes large(2u << 20, 0x5a);
  ASSERT_TRUE(api_upload_blob(device, "big", "item-2", large).ok());
  EXPECT_EQ(api_download_blob(device, "big").value(), large);
  EXPECT_TRUE(api_download_blob(device, "b2").value().empty());
  auto unknown = api_download_blob(device, "nope");
  ASSERT_FALSE(unknown.ok());
  EXPECT_EQ(unknown.error().status(), 404);
  EXPECT_EQ(unknown.error().code(), "not_found");

  std::vector<std::string> ids;
  for (int i = 0; i < 2500; ++i)
    ids.push_back("x" + std::to_string(i));
  // Takes the place of "x1500" with the one id that is stored. The answer then has 2499 ids, and
  // "x1501" moves up to index 1500, which also shows that the order is kept across the batches.
  ids[1500] = "b1";
  const std::size_t before = server_.requests().size();
  auto missing = api_blobs_missing(device, ids);
  ASSERT_TRUE(missing.ok()) << missing.error().message();
  EXPECT_EQ(missing->size(), 2499u);
  EXPECT_EQ(missing->at(1500), "x1501");
  // 2500 ids take three requests, which fits full batches of 834 to 1249 ids; a change of the
  // batch size beyond that breaks this line.
  EXPECT_EQ(server_.requests().size(), before + 3);
  EXPECT_TRUE(api_blobs_missing(device, {}).value().empty());
  // An empty list is answered without asking the server, so the count stays the same.
  EXPECT_EQ(server_.requests().size(), before + 3);
}

}  // namespace
}  // namespace qm::core::sync
