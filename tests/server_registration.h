// tests/server_registration.h — a vault's account registered on the test account server as its
// first device would register it, leaving the local vault untouched so that each test records
// the connection the way it needs.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "qm/core/json/json_fields.h"
#include "qm/core/sync/auth_records.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/vault/vault_keys.h"
#include "qm/testing/cheap_kdf.h"
#include "test_account.h"

namespace qm::test {

struct Registration {
  core::sync::SessionResponse session;  // the new device's id and token
  core::Key32 auth_key;                 // what the account logs in with
};

// Registers the vault's account under `email` through `anonymous` (a client without a token).
// Fails the test and answers nullopt when the material cannot be made or the server refuses.
inline std::optional<Registration> register_on_server(const core::sync::SyncClient& anonymous,
                                                      core::Vault& vault, std::string_view email,
                                                      std::string_view password,
                                                      const core::SecretKey& secret_key) {
  namespace sync = core::sync;
  auto material = core::vault_register_material(vault, password, secret_key);
  EXPECT_TRUE(material.ok());
  if (!material.ok())
    return std::nullopt;
  sync::RegisterRequest request{std::nullopt,
                                material->account_id,
                                std::string(email),
                                material->auth_key.clone(),
                                kCheapKdf,
                                material->salt,
                                material->wrapped_vault_key,
                                material->wrapped_by_recovery,
                                material->key_check,
                                {"pc", "linux"}};
  auto session = anonymous.request(sync::HttpMethod::kPost, "/v1/auth/register")
                     .json_body(core::to_json_secret_text(request).value())
                     .send_json(&sync::read_session_response);
  EXPECT_TRUE(session.ok()) << session.error().message();
  if (!session.ok())
    return std::nullopt;
  return Registration{std::move(*session), material->auth_key.clone()};
}

}  // namespace qm::test
