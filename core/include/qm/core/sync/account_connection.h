// core/sync/account_connection.h — binding a vault to an account on the account server and
// getting this device's token: connect an existing vault to its account, register a new account
// from the vault, or create the vault of a new device from the account. Each ends by writing the
// connection into the account row and hands the session (token included) to the caller, who
// stores the token; nothing here starts a sync pass.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <utility>

#include "qm/core/crypto/secret_key.h"
#include "qm/core/sync/auth_records.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/sync/vault_ref.h"

namespace qm::core::sync {

// Server 409 "account_mismatch": the local vault is not this account's.
SyncError account_mismatch_error();

// Server 401 "invalid_credentials" made here: the password does not open the local vault.
SyncError local_credentials_error();

// Network "服务器返回的 KDF 参数不正确": the server's KDF parameters do not read.
SyncError server_kdf_params_error();

// Whether the open vault belongs to the account (ids equal byte for byte). Fails with
// Vault(NotCreated) when no vault is open.
SyncResult<bool> same_account(VaultRef vault, std::string_view account_id);

// Stores the connection in the account row ("UPDATE account SET server_url = ?1, email = ?2,
// device_id = ?3, role = ?4") under the mutex; the revision and the time of the last sync stay.
// Fails with Vault(NotCreated) or Vault(Database).
SyncResult<void> save_account_login(VaultRef vault, std::string_view server_url,
                                    std::string_view device_id, std::string_view email,
                                    std::string_view role);

// The local vault logs in to its existing account. The e-mail is trimmed. The prelogin salt must
// be the vault's (account_mismatch otherwise, before any password work) and the password is
// proven against the vault before any login is sent (local_credentials_error otherwise); a login
// answer for another account revokes the device it created and fails with account_mismatch.
// Stores the connection with the server's e-mail and role. The client carries no token. The
// mutex is taken per local step, never across a request.
SyncResult<SessionResponse> connect_account(const SyncClient& client, VaultRef vault,
                                            std::string_view email,
                                            std::string_view master_password,
                                            const SecretKey& secret_key, const DeviceInfo& device);

// Creates the server account from the local vault (its id, salt, KDF parameters and wraps) and
// logs this device in. A wrong password fails with the vault's BadCredentials before any
// request. An invitation of blanks alone is sent as null, any other unchanged. Stores the
// connection as connect_account does.
SyncResult<SessionResponse> register_account(const SyncClient& client, VaultRef vault,
                                             std::string_view email,
                                             std::string_view master_password,
                                             const SecretKey& secret_key,
                                             std::optional<std::string_view> invite_code,
                                             const DeviceInfo& device);

// A device without a vault for the account logs in and creates the vault at the path from the
// account, unlocked and connected. The e-mail is trimmed. Server KDF parameters that do not read
// fail with server_kdf_params_error; out of range or over the resource caps with
// Vault(Crypto InvalidKdfParams), before any derivation. The vault's own checks of the account
// (the wrap opens, the key check holds, no account row yet) fail with their vault errors.
SyncResult<std::pair<Vault, SessionResponse>> login_account(
    const SyncClient& client, const std::filesystem::path& db_path, std::string_view email,
    std::string_view master_password, const SecretKey& secret_key, const DeviceInfo& device);

}  // namespace qm::core::sync
