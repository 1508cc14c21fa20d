/*
 * Ties a vault on this computer to a server account in three ways: connect_account logs an
 * existing vault in, register_account creates the account from the vault's own material, and
 * login_account builds a new vault from the server's account bundle. Each sends an auth key
 * derived with the master password and the secret key, not the password itself, and ends by
 * writing server address, email, device id and role into the vault. The server registers a device
 * along with the session, so a local failure after that point tries to revoke the device before
 * the error is returned.
 */
#include "qm/core/sync/account_connection.h"

#include "qm/core/crypto/kdf.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/sync/api.h"
#include "qm/core/util/text.h"
#include "qm/core/vault/vault_keys.h"

namespace qm::core::sync {
namespace {

// Login and registration bodies hold the auth key: written into zeroing buffers, which the
// request wipes after sending.
SyncResult<SessionResponse> send_login(const SyncClient& client, std::string_view email,
                                       Key32 auth_key, const DeviceInfo& device) {
  const LoginRequest request{std::string(email), std::move(auth_key), device};
  return client.request(HttpMethod::kPost, "/v1/auth/login")
      .json_body(to_json_secret_text(request).value())
      .send_json(&read_session_response);
}

SyncResult<SessionResponse> send_register(const SyncClient& client,
                                          const RegisterRequest& request) {
  return client.request(HttpMethod::kPost, "/v1/auth/register")
      .json_body(to_json_secret_text(request).value())
      .send_json(&read_session_response);
}

// A device the server registered for a login that then failed here would stay on the server
// with a token nobody holds; remove it again, as far as the server lets us.
void revoke_new_device(const SyncClient& client, const SessionResponse& session) {
  // The call runs under the new session's own token, so it needs no other login.
  const auto revoked =
      api_revoke_device(client.with_token(session.token.view()), session.device_id);
  (void)revoked;  // best effort: the caller reports the failure that led here
}

// Stores the connection, or revokes the new device when that fails.
SyncResult<void> save_or_revoke(const SyncClient& client, VaultRef vault,
                                const SessionResponse& session) {
  // Email and role come from the server's answer, not from what the user typed.
  auto saved = save_account_login(vault, client.base_url(), session.device_id,
                                  session.account.email, session.account.role);
  if (!saved.ok())
    revoke_new_device(client, session);
  return saved;
}

DbResult<void> write_account_login(Vault& vault, std::string_view server_url,
                                   std::string_view device_id, std::string_view email,
                                   std::string_view role) {
  // The binding order differs from the parameter order: email is ?2 and device_id is ?3. All four
  // are string views, so the compiler would not notice a swap.
  QM_TRY(db_run(vault.db(),
                "UPDATE account SET server_url = ?1, email = ?2, device_id = ?3, role = ?4",
                server_url, email, device_id, role));
  return {};
}

// The auth key from the server's parameters and salt; the master secret is wiped on return.
SyncResult<Key32> derive_login_key(std::string_view master_password, const SecretKey& secret_key,
                                   const PreloginResponse& prelogin) {
  // Works from the server's answer alone, because login_account has no vault yet to supply the
  // salt and parameters.
  const auto params = kdf_params_from_json(prelogin.kdf_params);
  if (!params.ok())
    return server_kdf_params_error();
  // The derivation checks the ranges and the resource caps before it takes any memory.
  auto master = kdf_master_secret(master_password, secret_key, prelogin.salt, *params);
  if (!master.ok())
    return SyncError(VaultError(master.error()));
  return kdf_auth_key(*master);
}

// Carries the key material and the KDF parameters out of one visit to the open vault.
struct Registration {
  RegisterMaterial material;
  KdfParams kdf_params;
};

}  // namespace

// Made on this side, without the server having refused anything; it takes the form of a server
// error and so has a status and a code.
SyncError account_mismatch_error() {
  return SyncError::server(
      409, "account_mismatch",
      "本机保险库不是这个账号的：可能是在两台电脑上各自新建的，或者服务器上没有这个账号。"
      "可以改用这个账号：把本机数据并入它，或者放弃本机数据");
}

// Also made locally: connect_account returns it when the vault itself rejects the credentials.
SyncError local_credentials_error() {
  return SyncError::server(401, "invalid_credentials",
                           "主密码不正确：这里要输入本机保险库的主密码");
}

SyncError server_kdf_params_error() {
  return SyncError::network("服务器返回的 KDF 参数不正确");
}

SyncResult<bool> same_account(VaultRef vault, std::string_view account_id) {
  return with_open_vault(vault,
                         [&](Vault& v) { return DbResult<bool>(v.account().id == account_id); });
}

SyncResult<void> save_account_login(VaultRef vault, std::string_view server_url,
                                    std::string_view device_id, std::string_view email,
                                    std::string_view role) {
  return with_open_vault(
      vault, [&](Vault& v) { return write_account_login(v, server_url, device_id, email, role); });
}

SyncResult<SessionResponse> connect_account(const SyncClient& client, VaultRef vault,
                                            std::string_view email,
                                            std::string_view master_password,
                                            const SecretKey& secret_key, const DeviceInfo& device) {
  const std::string_view trimmed = trim_white_space(email);
  QM_TRY_ASSIGN(const PreloginResponse prelogin, api_prelogin(client, trimmed));
  // Differing salts show early that vault and account do not belong together. Checking before any
  // key is derived means a foreign account is reported as a mismatch, not as a wrong password.
  QM_TRY_ASSIGN(const bool same_salt, with_open_vault(vault, [&](Vault& v) {
                  return DbResult<bool>(v.account().salt == prelogin.salt);
                }));
  if (!same_salt)
    return account_mismatch_error();
  auto auth_key = with_open_vault(
      vault, [&](Vault& v) { return vault_derive_auth_key(v, master_password, secret_key); });
  if (!auth_key.ok()) {
    // Only the vault's own verdict of bad credentials is reworded; any other failure goes up
    // unchanged.
    const auto& vault_error = auth_key.error().vault();
    if (vault_error && vault_error->kind() == VaultError::Kind::kBadCredentials)
      return local_credentials_error();
    return fail(std::move(auth_key).error());
  }
  QM_TRY_ASSIGN(SessionResponse session,
                send_login(client, trimmed, std::move(auth_key).value(), device));
  // The salt was compared before the login, but the session's account id is known only after it.
  // By now a device is registered, so both a differing id and a failed lookup must revoke it.
  auto same = same_account(vault, session.account.account_id);
  if (!same.ok() || !*same) {
    revoke_new_device(client, session);
    if (!same.ok())
      return fail(std::move(same).error());
    return account_mismatch_error();
  }
  QM_TRY(save_or_revoke(client, vault, session));
  return session;
}

SyncResult<SessionResponse> register_account(const SyncClient& client, VaultRef vault,
                                             std::string_view email,
                                             std::string_view master_password,
                                             const SecretKey& secret_key,
                                             std::optional<std::string_view> invite_code,
                                             const DeviceInfo& device) {
  // Account id, salt and wrapped keys come from the vault, so the server's account is made to
  // match the local one. Material and KDF parameters are read in one visit, so they belong to the
  // same state of the vault.
  QM_TRY_ASSIGN(Registration registration,
                with_open_vault(vault, [&](Vault& v) -> DbResult<Registration> {
                  QM_TRY_ASSIGN(RegisterMaterial material,
                                vault_register_material(v, master_password, secret_key));
                  return Registration{std::move(material), v.account().kdf_params};
                }));
  // The fields are moved out one by one below, so material must not be read again afterwards.
  RegisterMaterial& material = registration.material;
  RegisterRequest request;
  // Sent as typed; only an invitation of blanks alone counts as none.
  if (invite_code && !trim_white_space(*invite_code).empty())
    request.invite_code = std::string(*invite_code);
  request.account_id = std::move(material.account_id);
  request.email = std::string(trim_white_space(email));
  request.auth_key = std::move(material.auth_key);
  request.kdf_params = registration.kdf_params;
  request.salt = std::move(material.salt);
  request.wrapped_vault_key = std::move(material.wrapped_vault_key);
  request.wrapped_by_recovery = std::move(material.wrapped_by_recovery);
  request.key_check = std::move(material.key_check);
  request.device = device;
  QM_TRY_ASSIGN(SessionResponse session, send_register(client, request));
  // If saving fails, only the device is revoked; the new account stays on the server.
  QM_TRY(save_or_revoke(client, vault, session));
  return session;
}

SyncResult<std::pair<Vault, SessionResponse>> login_account(
    const SyncClient& client, const std::filesystem::path& db_path, std::string_view email,
    std::string_view master_password, const SecretKey& secret_key, const DeviceInfo& device) {
  // Trimmed for the prelogin too: a server that matches addresses exactly would otherwise hand
  // out another account's (fake) salt, and the login would fail as a wrong password.
  const std::string_view trimmed = trim_white_space(email);
  QM_TRY_ASSIGN(const PreloginResponse prelogin, api_prelogin(client, trimmed));
  QM_TRY_ASSIGN(Key32 auth_key, derive_login_key(master_password, secret_key, prelogin));
  QM_TRY_ASSIGN(SessionResponse session, send_login(client, trimmed, std::move(auth_key), device));
  // The vault can be created only now, since the account bundle arrives with the session.
  auto created = vault_create_from_remote(db_path, session.account, master_password, secret_key);
  if (!created.ok()) {
    revoke_new_device(client, session);
    return SyncError(std::move(created).error());
  }
  Vault vault = std::move(created).value();
  // The new vault is still a local value with no VaultRef, so save_or_revoke does not fit and the
  // cleanup is done by hand.
  auto saved = write_account_login(vault, client.base_url(), session.device_id,
                                   session.account.email, session.account.role);
  if (!saved.ok()) {
    revoke_new_device(client, session);
    return SyncError(std::move(saved).error());
  }
  return std::make_pair(std::move(vault), std::move(session));
}

}  // namespace qm::core::sync
