// core/sync/auth_records.h — the authentication and account records of the account server:
// request bodies written compactly in member order, answers read strictly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/crypto/kdf_params.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/json/json_value_read.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/sync/remote_records.h"
#include "qm/core/util/secret.h"

namespace qm::core::sync {

using Bytes = std::vector<std::uint8_t>;

// The device that logs in or registers.
struct DeviceInfo {
  std::string name;
  std::string platform;
};

struct PreloginRequest {
  std::string email;
};

struct PreloginResponse {
  nlohmann::json kdf_params;  // held unparsed; null counts as a value
  Bytes salt;
};

struct LoginRequest {
  std::string email;
  Key32 auth_key;
  DeviceInfo device;
};

struct RegisterRequest {
  std::optional<std::string> invite_code;
  std::string account_id;
  std::string email;
  Key32 auth_key;
  KdfParams kdf_params;  // written with its members in name order: alg, m_kib, p, t
  Bytes salt;
  Bytes wrapped_vault_key;
  std::optional<Bytes> wrapped_by_recovery;
  Bytes key_check;
  DeviceInfo device;
};

struct SessionResponse {
  SecretString token;
  std::string device_id;
  AccountBundle account;
};

struct ChangePasswordRequest {
  std::optional<Key32> old_auth_key;  // none when the password is reset with the recovery code
  Key32 new_auth_key;
  Bytes wrapped_vault_key;
};

struct DeleteAccountRequest {
  Key32 auth_key;
};

// Writers: every member in the record's order, a member without value as null. Bodies that hold
// an auth key are written into zeroing buffers and handed out as secrets.
void write_json(JsonWriter& w, const DeviceInfo& device);
void write_json(JsonWriter& w, const PreloginRequest& request);
void write_json(JsonWriter& w, const LoginRequest& request);
void write_json(JsonWriter& w, const RegisterRequest& request);
void write_json(JsonWriter& w, const ChangePasswordRequest& request);
void write_json(JsonWriter& w, const DeleteAccountRequest& request);

// Readers of whole answer bodies. A missing or repeated member, a wrong type, a role other than
// "admin" or "member", non-canonical base64 or trailing text fail with the reader's description.
JsonReadResult<PreloginResponse> read_prelogin_response(std::string_view body);
JsonReadResult<SessionResponse> read_session_response(std::string_view body);
JsonReadResult<AccountBundle> read_account_bundle(std::string_view body);

// The same readers over parsed values, for records nested in others.
JsonReadResult<AccountBundle> account_bundle_from_json(const nlohmann::json& value);

}  // namespace qm::core::sync
