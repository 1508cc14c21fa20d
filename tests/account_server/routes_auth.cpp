// The sign-in routes of the test account server: prelogin, login and registration.
#include <sodium.h>
#include <sqlite3.h>

#include "server_impl.h"

namespace qm::test {

// Answers the three calls a client makes before it holds a bearer token. Prelogin hands out the
// KDF parameters and salt for an e-mail, login compares the peppered hash of the sent key with the
// stored one, and registration validates a whole account, inserts it and spends the invite. Login
// and registration both end in session(), which creates a device row and returns its fresh token.
// Each handler checks the shape of the body before it reads the store, so a malformed request
// changes no table.
Reply AccountServer::Impl::prelogin(const LoggedRequest& r) {
  Reply refusal;
  const auto body = json_body(r, refusal);
  if (!body)
    return refusal;
  BadRequest bad;
  if (!has_members(*body, {"email"}, bad) || !(*body)["email"].is_string())
    return bad_request("prelogin: " + bad.what);
  const std::string email = (*body)["email"].get<std::string>();
  Json j;
  if (const auto account = store->account_by_email(email)) {
    j["kdf_params"] = Json::parse(account->kdf_params);
    j["salt"] = b64_encode(account->salt);
  } else {
    // A stable fake answer, so that a prelogin does not tell which e-mails have accounts.
    std::uint8_t mac[crypto_auth_hmacsha256_BYTES];
    // Keyed with the pepper, the MAC gives one e-mail the same salt on each call, yet nobody
    // without the pepper can recompute it and so recognise it as fake.
    crypto_auth_hmacsha256(mac, reinterpret_cast<const std::uint8_t*>(email.data()), email.size(),
                           pepper.data());
    j["kdf_params"] = Json::parse(options.unknown_kdf_params);
    // Only 16 of the 32 MAC bytes are sent, because registration accepts only 16-byte salts and a
    // longer one would stand out.
    j["salt"] = b64_encode(std::vector<std::uint8_t>(mac, mac + 16));
  }
  return json_reply(j);
}

Reply AccountServer::Impl::login(const LoggedRequest& r) {
  Reply refusal;
  const auto body = json_body(r, refusal);
  if (!body)
    return refusal;
  BadRequest bad;
  if (!has_members(*body, {"email", "auth_key", "device"}, bad) || !(*body)["email"].is_string() ||
      !is_device_info((*body)["device"], bad))
    return bad_request("login: " + bad.what);
  const auto key = bytes_of_length((*body)["auth_key"], 32);
  if (!key)
    return bad_request("login: auth_key is not 32 bytes of canonical base64");
  const auto account = store->account_by_email((*body)["email"].get<std::string>());
  const auto hash = auth_hash(*key);
  // The missing account is tested first because the comparison dereferences it. Both cases share
  // one reply, so the answer does not say which of them failed. sodium_memcmp reads hash.size()
  // bytes, here 32, from both sides, so the stored hash must be at least that long.
  if (!account || sodium_memcmp(hash.data(), account->auth_hash.data(), hash.size()) != 0)
    return error_reply(401, "invalid_credentials", "账号或主密码不正确");
  // Tested after the key, so only a caller who has proved the key learns that the account is
  // disabled.
  if (account->disabled)
    return error_reply(403, "disabled", "账号已停用");
  return json_reply(session(*account, (*body)["device"]));
}

Reply AccountServer::Impl::register_account(const LoggedRequest& r) {
  Reply refusal;
  const auto body = json_body(r, refusal);
  if (!body)
    return refusal;
  const Json& b = *body;
  BadRequest bad;
  if (!has_members(b,
                   {"invite_code", "account_id", "email", "auth_key", "kdf_params", "salt",
                    "wrapped_vault_key", "wrapped_by_recovery", "key_check", "device"},
                   bad))
    return bad_request("register: " + bad.what);
  if (!(b["invite_code"].is_null() || b["invite_code"].is_string()))
    return bad_request("register: invite_code");
  if (!b["account_id"].is_string() || !is_lower_uuid(b["account_id"].get<std::string>()))
    return bad_request("register: account_id is not a lower-case UUID");
  if (!b["email"].is_string())
    return bad_request("register: email");
  const auto key = bytes_of_length(b["auth_key"], 32);
  if (!key)
    return bad_request("register: auth_key");
  const Json& kdf = b["kdf_params"];
  // The member check comes first because operator[] on a const Json must not be given an absent
  // key.
  if (!has_members(kdf, {"alg", "m_kib", "p", "t"}, bad) || kdf["alg"] != "argon2id" ||
      !is_u32(kdf["m_kib"]) || !is_u32(kdf["p"]) || !is_u32(kdf["t"]))
    return bad_request("register: kdf_params " + bad.what);
  const auto salt = bytes_of_length(b["salt"], 16);
  const auto wrapped = envelope(b["wrapped_vault_key"]);
  const auto check = envelope(b["key_check"]);
  std::optional<std::vector<std::uint8_t>> recovery;
  // Null means that there is no recovery envelope: the optional stays empty and insert_account()
  // stores NULL. Any other value must be a valid envelope.
  if (!b["wrapped_by_recovery"].is_null()) {
    recovery = envelope(b["wrapped_by_recovery"]);
    if (!recovery)
      return bad_request("register: wrapped_by_recovery");
  }
  if (!salt || !wrapped || !check)
    return bad_request("register: salt or envelopes");
  if (!is_device_info(b["device"], bad))
    return bad_request("register: device " + bad.what);

  const std::string email = b["email"].get<std::string>();
  const std::string account_id = b["account_id"].get<std::string>();
  std::optional<std::string> invite_id;
  // When invites are not required, a code that was sent anyway is ignored and stays unspent.
  if (options.require_invite) {
    if (b["invite_code"].is_null())
      return error_reply(403, "invite_invalid", "邀请码无效");
    Statement s(store->db(),
                "SELECT id FROM invites WHERE code = ?1 AND used_at IS NULL AND expires_at > ?2");
    s.bind(1, b["invite_code"].get<std::string>()).bind(2, server_now_ms());
    if (!s.step())
      return error_reply(403, "invite_invalid", "邀请码无效");
    // The invite is only remembered here and marked as used after the insert, so a 409 in between
    // leaves it usable.
    invite_id = s.text(0);
  }
  // Both columns are unique in the schema. Without this check a duplicate would make the insert
  // throw instead of giving a 409.
  if (store->account_by_email(email) || store->account_by_id(account_id))
    return error_reply(409, "conflict", "账号已存在");
  StoredAccount a;
  a.id = account_id;
  a.email = email;
  // The count is of admins, not of accounts, so a registration gets the admin role whenever no
  // admin exists.
  a.role = store->admin_count() == 0 ? "admin" : "member";
  a.created_at = server_now_ms();
  a.kdf_params = kdf.dump();
  a.salt = *salt;
  a.wrapped_vault_key = *wrapped;
  a.wrapped_by_recovery = recovery;
  a.key_check = *check;
  a.auth_hash = auth_hash(*key);
  store->insert_account(a);
  if (invite_id) {
    Statement s(store->db(), "UPDATE invites SET used_by_email = ?2, used_at = ?3 WHERE id = ?1");
    s.bind(1, *invite_id).bind(2, email).bind(3, server_now_ms()).run();
  }
  return json_reply(session(a, b["device"]));
}

}  // namespace qm::test
