// Connecting a real vault to an account on the test server: registration, logging in the local
// vault, creating a new device's vault from the account, and each refusal with what it leaves.
#include <gtest/gtest.h>

#include "account_server.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"
#include "qm/core/vault/vault_keys.h"
#include "qm/core/vault/vault_sync.h"
#include "sync_device.h"

namespace qm::core::sync {
namespace {

using test::kPassword;
using test::SyncDevice;

const DeviceInfo kDevice{"pc", "linux"};

class AccountConnection : public ::testing::Test {
 protected:
  // The server only records a broken protocol rule and goes on answering, so a test could meet its
  // own expectations and still have sent a wrong request. Reporting the list here fails such a
  // test, and ADD_FAILURE does not stop the loop, so the whole list is shown.
  void TearDown() override {
    for (const auto& v : server_.violations())
      ADD_FAILURE() << v;
  }

  SyncClient anonymous() const { return SyncClient::make(server_.base_url()).value(); }

  // Registers the device's vault; returns the session.
  SessionResponse register_device(SyncDevice& device, std::string_view email = "a@b.c") {
    // No invitation is given, so the request carries a null invite_code, which the first test
    // checks.
    auto session = register_account(anonymous(), device.ref(), email, kPassword, *device.secret_key,
                                    std::nullopt, kDevice);
    // The ASSERT macros return without a value and cannot be used in a function that returns one.
    // A failed registration is therefore recorded here, and the caller goes on with an empty
    // session.
    EXPECT_TRUE(session.ok()) << session.error().message();
    return session.ok() ? std::move(session).value() : SessionResponse{};
  }

  // The requests sent to one path, with their bodies.
  std::vector<test::LoggedRequest> sent(const std::string& target) const {
    // Targets are compared whole, with any query string included, and kept in order of arrival.
    // That is why at(0) is the first request to a path and back() the newest.
    std::vector<test::LoggedRequest> out;
    for (auto& r : server_.requests())
      if (r.target == target)
        out.push_back(r);
    return out;
  }

  // The outer result is unwrapped without a check. The optional inside it is empty for a vault
  // that is not connected, which is how the tests see that a refusal left nothing behind.
  std::optional<SyncState> state(SyncDevice& device) { return *vault_sync_state(*device.vault); }

  test::AccountServer server_;
};

TEST_F(AccountConnection, RegisterThenConnectStoreTheServersAccount) {
  SyncDevice a;
  a.create();
  // The address is wrapped in a space, an ideographic space (U+3000) and a tab, so trimming ASCII
  // blanks alone would not be enough.
  const SessionResponse session = register_device(a, " \u3000a@b.c\t");
  EXPECT_FALSE(session.token.view().empty());
  EXPECT_EQ(session.account.account_id, a.vault->account().id);
  ASSERT_TRUE(server_.account("a@b.c")) << "the e-mail reached the server trimmed";
  const auto body = nlohmann::json::parse(sent("/v1/auth/register").at(0).body_text());
  EXPECT_TRUE(body["invite_code"].is_null());
  // nlohmann::json keeps object members sorted by name, so dump() gives alg, m_kib, p, t whatever
  // order the client sent them in.
  EXPECT_EQ(body["kdf_params"].dump(), R"({"alg":"argon2id","m_kib":65536,"p":1,"t":1})");
  // The role is "admin" because this is the first account on a fresh server.
  EXPECT_EQ(state(a),
            (SyncState{anonymous().base_url(), "a@b.c", session.device_id, "admin", 0, {}}));

  // The vault keeps its keys when it is disconnected, so the same password and Secret Key can
  // connect it again, this time by logging in to the account that already exists.
  ASSERT_TRUE(vault_disconnect(*a.vault).ok());
  auto again = connect_account(anonymous(), a.ref(), "  a@b.c ", kPassword, *a.secret_key, kDevice);
  ASSERT_TRUE(again.ok()) << again.error().message();
  EXPECT_NE(again->device_id, session.device_id) << "a login makes a new device";
  EXPECT_EQ(nlohmann::json::parse(sent("/v1/auth/prelogin").back().body_text())["email"], "a@b.c");
  EXPECT_EQ(nlohmann::json::parse(sent("/v1/auth/login").back().body_text())["email"], "a@b.c");
  EXPECT_EQ(state(a)->device_id, again->device_id);
}

TEST_F(AccountConnection, ConnectRefusesAWrongPasswordOrAnotherAccountsVault) {
  SyncDevice a;
  a.create();
  register_device(a);
  ASSERT_TRUE(vault_disconnect(*a.vault).ok());

  auto wrong = connect_account(anonymous(), a.ref(), "a@b.c", "wrong", *a.secret_key, kDevice);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error(), local_credentials_error());
  EXPECT_EQ(wrong.error().message(), "主密码不正确：这里要输入本机保险库的主密码");

  SyncDevice other;  // made on its own: another salt
  other.create();
  auto mismatch =
      connect_account(anonymous(), other.ref(), "a@b.c", kPassword, *other.secret_key, kDevice);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error(), account_mismatch_error());
  EXPECT_TRUE(sent("/v1/auth/login").empty()) << "both refused before any login";
  EXPECT_EQ(state(a), std::nullopt);
  EXPECT_EQ(state(other), std::nullopt);

  // This device never calls create(), so there is no vault to connect. The Secret Key of the first
  // device only fills the parameter.
  SyncDevice none;
  auto closed =
      connect_account(anonymous(), none.ref(), "a@b.c", kPassword, *a.secret_key, kDevice);
  ASSERT_FALSE(closed.ok());
  EXPECT_EQ(closed.error().vault(), VaultError(VaultError::Kind::kNotCreated));
}

// The server holds the vault's keys under another account id: the login succeeds, and its device
// is revoked again before the mismatch is reported.
TEST_F(AccountConnection, ALoginForAnotherAccountIdRevokesItsDevice) {
  SyncDevice a;
  a.create();
  // The material comes from the real vault, so its auth key, salt and wrapped key fit what
  // connect_account derives later. Only the account id below differs, which lets the login succeed
  // and leaves the id as the one mismatch.
  RegisterMaterial material = *vault_register_material(*a.vault, kPassword, *a.secret_key);
  RegisterRequest request;
  request.account_id = "0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b";
  request.email = "a@b.c";
  request.auth_key = std::move(material.auth_key);
  request.kdf_params = test::kCheapKdf;
  request.salt = material.salt;
  request.wrapped_vault_key = material.wrapped_vault_key;
  request.key_check = material.key_check;
  request.device = kDevice;
  // The request is built and sent by hand because register_account has no parameter for an account
  // id and registers the vault's own.
  ASSERT_TRUE(anonymous()
                  .request(HttpMethod::kPost, "/v1/auth/register")
                  .json_body(to_json_secret_text(request).value())
                  .send_json(&read_session_response)
                  .ok());

  auto mismatch = connect_account(anonymous(), a.ref(), "a@b.c", kPassword, *a.secret_key, kDevice);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error(), account_mismatch_error());
  const auto logins = sent("/v1/auth/login");
  ASSERT_EQ(logins.size(), 1u);
  // The revocation has to be the last request: a login after it would leave another device on the
  // account.
  const auto revoke = server_.requests().back();
  EXPECT_EQ(revoke.method, "DELETE");
  EXPECT_TRUE(revoke.target.starts_with("/v1/devices/"));
  // "/v1/devices/" is 12 characters long, so substr(12) is the bare device id, which must no
  // longer occur in any table that dump() prints.
  EXPECT_EQ(server_.dump().find(revoke.target.substr(12)), std::string::npos)
      << "the device is gone from the server";
  EXPECT_EQ(state(a), std::nullopt);
}

TEST_F(AccountConnection, RegisterChecksThePasswordFirstAndSendsTheInvitationAsTyped) {
  SyncDevice a;
  a.create();
  auto wrong = register_account(anonymous(), a.ref(), "a@b.c", "wrong", *a.secret_key, std::nullopt,
                                kDevice);
  ASSERT_FALSE(wrong.ok());
  EXPECT_EQ(wrong.error().vault(), VaultError(VaultError::Kind::kBadCredentials));
  // The whole log is empty, so the wrong password was found locally, before even a prelogin.
  EXPECT_TRUE(server_.requests().empty());

  struct Case {
    const char* email;
    const char* invite;
    nlohmann::json sent;
  };
  // An invitation of blanks only is sent as null, while one with any text keeps its outer spaces:
  // " AB12-CD34 " arrives with both.
  const Case cases[] = {
      {"blank@b.c", " \t ", nullptr},
      {"typed@b.c", " AB12-CD34 ", " AB12-CD34 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.email);
    SyncDevice d;
    d.create();
    ASSERT_TRUE(register_account(anonymous(), d.ref(), c.email, kPassword, *d.secret_key,
                                 std::string_view(c.invite), kDevice)
                    .ok());
    const auto body = nlohmann::json::parse(sent("/v1/auth/register").back().body_text());
    EXPECT_EQ(body["invite_code"], c.sent);
  }
  EXPECT_EQ(server_.account("typed@b.c")->role, "member") << "the first account is the admin";
}

TEST_F(AccountConnection, LoginCreatesTheNewDevicesVaultFromTheAccount) {
  SyncDevice a;
  a.create();
  register_device(a);
  // The second device has a path but no vault yet; login_account has to create the file there.
  SyncDevice b;
  auto login = login_account(anonymous(), b.path(), "\ta@b.c ", kPassword, *a.secret_key, kDevice);
  ASSERT_TRUE(login.ok()) << login.error().message();
  auto& [vault, session] = *login;
  EXPECT_TRUE(vault.is_unlocked());
  EXPECT_EQ(vault.account().id, a.vault->account().id);
  // Equal keys show that the new vault unwrapped the account's key. A freshly generated one could
  // not read the items of the first device.
  EXPECT_TRUE(vault.unlocked()->vault_key.equals(a.vault->unlocked()->vault_key));
  EXPECT_EQ(*vault_sync_state(vault),
            (SyncState{anonymous().base_url(), "a@b.c", session.device_id, "admin", 0, {}}));
  for (const char* target : {"/v1/auth/prelogin", "/v1/auth/login"})
    EXPECT_EQ(nlohmann::json::parse(sent(target).back().body_text())["email"], "a@b.c") << target;

  // A second login onto the same file: the vault refuses, and the device just made is revoked.
  auto twice = login_account(anonymous(), b.path(), "a@b.c", kPassword, *a.secret_key, kDevice);
  ASSERT_FALSE(twice.ok());
  EXPECT_EQ(twice.error().vault(), VaultError(VaultError::Kind::kAlreadyExists));
  EXPECT_EQ(server_.requests().back().method, "DELETE");
}

TEST_F(AccountConnection, LoginRefusesServerKdfParametersBeforeDeriving) {
  // This vault is never registered; it only supplies a Secret Key.
  SyncDevice a;
  a.create();
  struct Case {
    const char* name;
    const char* kdf_params;
    SyncError error;
  };
  // An unknown algorithm or a missing member is refused as an unusable answer, while well-formed
  // numbers outside the limits give the KDF error. 65535 is one below the accepted 65536, and
  // 4294967295 is the largest 32-bit value, so it still fits such a field and must be stopped by
  // the cap.
  const Case cases[] = {
      {"other_algorithm", R"({"alg":"scrypt","m_kib":65536,"t":1,"p":1})",
       server_kdf_params_error()},
      {"missing_member", R"({"alg":"argon2id","m_kib":65536,"t":1})", server_kdf_params_error()},
      {"memory_below_minimum", R"({"alg":"argon2id","m_kib":65535,"t":1,"p":1})",
       VaultError(CryptoError::Kind::kInvalidKdfParams)},
      {"memory_over_cap", R"({"alg":"argon2id","m_kib":4294967295,"t":1,"p":1})",
       VaultError(CryptoError::Kind::kInvalidKdfParams)},
      {"passes_over_cap", R"({"alg":"argon2id","m_kib":65536,"t":4294967295,"p":1})",
       VaultError(CryptoError::Kind::kInvalidKdfParams)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ScriptedAnswer answer;
    answer.method = "POST";
    answer.path = "/v1/auth/prelogin";
    answer.body =
        std::string(R"({"kdf_params":)") + c.kdf_params + R"(,"salt":"AAAAAAAAAAAAAAAAAAAAAA=="})";
    server_.script(answer);
    SyncDevice b;
    auto login = login_account(anonymous(), b.path(), "a@b.c", kPassword, *a.secret_key, kDevice);
    ASSERT_FALSE(login.ok());
    EXPECT_EQ(login.error(), c.error);
    EXPECT_FALSE(std::filesystem::exists(b.path()));
  }
  // Checked once after the loop, so it covers all five cases: no login followed a refused
  // prelogin.
  EXPECT_TRUE(sent("/v1/auth/login").empty());
  EXPECT_EQ(VaultError(CryptoError::Kind::kInvalidKdfParams).message(), "KDF 参数无效");
}

TEST_F(AccountConnection, LoginWithAnUnknownEmailOrWrongPasswordIsTheServersRefusal) {
  test::ServerOptions options;
  // The parameters must pass the client's own limits, or the login would stop before the server
  // can refuse it. They equal those the first test sees in a registration, so deriving with them
  // stays cheap.
  options.unknown_kdf_params = R"({"alg":"argon2id","m_kib":65536,"t":1,"p":1})";
  test::AccountServer cheap(options);
  SyncDevice a;
  a.create();
  SyncDevice b;
  // anonymous() would point at the fixture's server, so this client is made for the second one.
  const SyncClient client = SyncClient::make(cheap.base_url()).value();
  auto login = login_account(client, b.path(), "nobody@b.c", kPassword, *a.secret_key, kDevice);
  ASSERT_FALSE(login.ok());
  EXPECT_EQ(login.error().status(), 401);
  EXPECT_EQ(login.error().code(), "invalid_credentials");
  EXPECT_FALSE(std::filesystem::exists(b.path()));
}

}  // namespace
}  // namespace qm::core::sync
