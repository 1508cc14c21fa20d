// Items sealed with the vault's envelope travel through a whole sync to a second device, and a
// scan of everything the server received and stored finds neither the plaintext nor the key.
#include <gtest/gtest.h>

#include "account_server.h"
#include "memory_bookkeeping.h"
#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/sync_pass.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/hex.h"
#include "qm/testing/cheap_kdf.h"

namespace qm::core::sync {
namespace {

TEST(SyncCanary, NothingInTheClearReachesTheServer) {
  test::AccountServer server;
  RegisterRequest request;
  request.account_id = "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  request.email = "a@b.c";
  // Drawn apart from the vault key, so finding one of them in the server's data says nothing about
  // the other.
  request.auth_key = random_key32().value();
  request.kdf_params = qm::test::kCheapKdf;
  request.salt = Bytes(16, 7);
  const Key32 vault_key = random_key32().value();
  // The wrapping key is random and dropped at once. Nothing here unwraps the vault key, since both
  // ends of the test use vault_key directly.
  request.wrapped_vault_key =
      envelope_seal(random_key32().value(), aad_vault_key(request.account_id), vault_key.view())
          .value();
  request.key_check =
      envelope_seal(vault_key, aad_label("check"), as_bytes("qm-key-check-v1")).value();
  request.device = {"pc", "linux"};
  const std::string auth_key_b64 = qm::base64_encode(request.auth_key.view());
  const SyncClient anonymous = SyncClient::make(server.base_url()).value();
  auto session = anonymous.request(HttpMethod::kPost, "/v1/auth/register")
                     .json_body(to_json_secret_text(request).value())
                     .send_json(&read_session_response);
  ASSERT_TRUE(session.ok()) << session.error().message();
  const SyncClient client = anonymous.with_token(session->token.view());

  const std::string canary = "canary-plaintext-7f3a";
  test::MemoryBookkeeping writer;
  for (int i = 0; i < 3; ++i) {
    const std::string id = "item-" + std::to_string(i);
    const std::string body = R"({"name":")" + canary + R"(","key":"sk-canary-secret"})";
    // The id, the kind and the number given to aad_item are bound into the seal; opening item-1
    // below works only with the same three values.
    writer.edit(SyncItem{
        id, "AAAAAAAAAAAAAAAAAAAAAA==",
        envelope_seal(vault_key, aad_item(id, "api_key", 0), as_bytes(body)).value(), 0, i, false});
  }
  ASSERT_TRUE(run_sync(client, writer).ok());
  // Starts empty, so whatever rows it holds after its pass came from the server.
  test::MemoryBookkeeping reader;
  ASSERT_TRUE(run_sync(client, reader).ok());
  ASSERT_EQ(reader.rows.size(), 3u);
  const auto opened = envelope_open(vault_key, aad_item("item-1", "api_key", 0),
                                    reader.rows.at("item-1").item.ciphertext);
  ASSERT_TRUE(opened.ok());
  // Shows that the canary really made the trip; without this, a sync that sent nothing would pass
  // the scan below.
  EXPECT_NE(opened->as_text().find(canary), std::string_view::npos);

  // The key is searched for as raw bytes, as base64 and as hex, since a leak could take any of
  // these forms.
  const std::string key_raw(vault_key.view().begin(), vault_key.view().end());
  const auto found =
      server.find_texts({canary, "sk-canary-secret", key_raw, qm::base64_encode(vault_key.view()),
                         qm::hex_encode(vault_key.view()), auth_key_b64.substr(4)});
  // The auth key itself travels (the server checks it); only a hash of it may be stored.
  for (const auto& f : found)
    EXPECT_TRUE(f.find("/v1/auth/register") == 0) << f;
  // The dump is checked for the whole base64 text, so even the registration that carried the key
  // may not leave it in storage.
  EXPECT_EQ(server.dump().find(auth_key_b64), std::string::npos);
  for (const auto& v : server.violations())
    ADD_FAILURE() << v;
}

}  // namespace
}  // namespace qm::core::sync
