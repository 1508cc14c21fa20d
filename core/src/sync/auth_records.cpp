/*
 * Writes the bodies for prelogin, login, registration, password change and account deletion, and
 * reads the answers that carry salts, wrapped keys and session tokens. Binary values are written
 * as base64 text, and auth keys take a path of their own, field_key, which wipes that text. One
 * converter for the account bundle serves both the session answer and the plain bundle answer. KDF
 * parameters in answers are passed on as JSON, to be checked by the code that derives a key.
 */
#include "qm/core/sync/auth_records.h"

#include "member_reader.h"
#include "qm/core/json/json_fields.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/secure_memory.h"

namespace qm::core::sync {

namespace {

void field_bytes(JsonWriter& w, std::string_view name, std::span<const std::uint8_t> bytes) {
  w.key(name);
  w.string(qm::base64_encode(bytes));
}

// An absent value is written as null, so the key is there either way.
void field_opt_bytes(JsonWriter& w, std::string_view name, const std::optional<Bytes>& bytes) {
  w.key(name);
  if (bytes)
    w.string(qm::base64_encode(*bytes));
  else
    w.null();
}

// A key's base64 text is wiped once it sits in the writer's zeroing buffer.
void field_key(JsonWriter& w, std::string_view name, const Key32& key) {
  std::string text = qm::base64_encode(key.view());
  w.key(name);
  w.string(text);
  // The size must still be the full length here; clearing the string first would leave nothing to
  // wipe.
  secure_zero(text.data(), text.size());
}

JsonReadResult<PreloginResponse> prelogin_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "PreloginResponse"));
  PreloginResponse out;
  // Kept as JSON: derive_login_key turns it into parameters and reports a bad set with its own
  // error.
  QM_TRY_ASSIGN(out.kdf_params, r.any("kdf_params"));
  QM_TRY_ASSIGN(out.salt, r.bytes("salt"));
  return out;
}

JsonReadResult<SessionResponse> session_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "SessionResponse"));
  SessionResponse out;
  QM_TRY_ASSIGN(const std::string token, r.string("token"));
  out.token = SecretString(token);
  QM_TRY_ASSIGN(out.device_id, r.string("device_id"));
  // The nested account goes through the same converter as a standalone bundle, so both answers
  // need the same members.
  QM_TRY_ASSIGN(const nlohmann::json* account, r.member("account"));
  QM_TRY_ASSIGN(out.account, account_bundle_from_json(*account));
  return out;
}

}  // namespace

void write_json(JsonWriter& w, const DeviceInfo& device) {
  w.begin_object();
  json_field_string(w, "name", device.name);
  json_field_string(w, "platform", device.platform);
  w.end_object();
}

void write_json(JsonWriter& w, const PreloginRequest& request) {
  w.begin_object();
  json_field_string(w, "email", request.email);
  w.end_object();
}

void write_json(JsonWriter& w, const LoginRequest& request) {
  w.begin_object();
  json_field_string(w, "email", request.email);
  // The key goes through field_key and not a plain string field, because its base64 text has to be
  // wiped.
  field_key(w, "auth_key", request.auth_key);
  json_field_record(w, "device", request.device);
  w.end_object();
}

void write_json(JsonWriter& w, const RegisterRequest& request) {
  w.begin_object();
  json_field_opt_string(w, "invite_code", request.invite_code);
  json_field_string(w, "account_id", request.account_id);
  json_field_string(w, "email", request.email);
  field_key(w, "auth_key", request.auth_key);
  json_field_value(w, "kdf_params", kdf_params_to_value(request.kdf_params));
  field_bytes(w, "salt", request.salt);
  field_bytes(w, "wrapped_vault_key", request.wrapped_vault_key);
  // Of the binary fields in this request only this one may be absent; it is then null.
  field_opt_bytes(w, "wrapped_by_recovery", request.wrapped_by_recovery);
  field_bytes(w, "key_check", request.key_check);
  json_field_record(w, "device", request.device);
  w.end_object();
}

void write_json(JsonWriter& w, const ChangePasswordRequest& request) {
  w.begin_object();
  // Without an old key the member is written as null rather than left out. The new key and the
  // wrapped vault key are sent in both cases.
  if (request.old_auth_key)
    field_key(w, "old_auth_key", *request.old_auth_key);
  else
    json_field_null(w, "old_auth_key");
  field_key(w, "new_auth_key", request.new_auth_key);
  field_bytes(w, "wrapped_vault_key", request.wrapped_vault_key);
  w.end_object();
}

void write_json(JsonWriter& w, const DeleteAccountRequest& request) {
  w.begin_object();
  field_key(w, "auth_key", request.auth_key);
  w.end_object();
}

JsonReadResult<AccountBundle> account_bundle_from_json(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const MemberReader r, MemberReader::open(value, "AccountBundle"));
  AccountBundle out;
  QM_TRY_ASSIGN(out.account_id, r.string("account_id"));
  QM_TRY_ASSIGN(out.email, r.string("email"));
  QM_TRY_ASSIGN(out.kdf_params, r.any("kdf_params"));
  QM_TRY_ASSIGN(out.salt, r.bytes("salt"));
  QM_TRY_ASSIGN(out.wrapped_vault_key, r.bytes("wrapped_vault_key"));
  // Optional as in RegisterRequest, where this value may be null.
  QM_TRY_ASSIGN(out.wrapped_by_recovery, r.opt_bytes("wrapped_by_recovery"));
  QM_TRY_ASSIGN(out.key_check, r.bytes("key_check"));
  QM_TRY_ASSIGN(const nlohmann::json* role, r.member("role"));
  QM_TRY_ASSIGN(out.role, read_role(*role));
  return out;
}

JsonReadResult<PreloginResponse> read_prelogin_response(std::string_view body) {
  return read_answer(body, &prelogin_from_json);
}

JsonReadResult<SessionResponse> read_session_response(std::string_view body) {
  return read_answer(body, &session_from_json);
}

JsonReadResult<AccountBundle> read_account_bundle(std::string_view body) {
  return read_answer(body, &account_bundle_from_json);
}

}  // namespace qm::core::sync
