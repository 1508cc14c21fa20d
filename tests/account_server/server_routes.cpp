// The request handling shared by the routes of the test account server, and the dispatch to
// the route families (routes_*.cpp). Each handler checks the request as strictly as the protocol
// allows, records every breach as a violation, and answers like a real server.
#include <chrono>
#include <cstring>

#include <sodium.h>

#include "server_impl.h"

namespace qm::test {

// Dispatches requests to their handlers and holds the helpers that the handlers share. route()
// passes the /v1/auth/ paths on without a token and sends all others through authenticate() first,
// so their handlers receive a Caller whose account was found and is not disabled. Handlers read
// bodies with json_body(), answer through json_reply(), error_reply() or unit(), and note protocol
// breaches in the violations list. session() issues a random token and gives the store only its
// SHA-256, and authenticate() hashes a presented token the same way to find its device.
std::string random_id() {
  std::uint8_t bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  // Two digits for each of the 16 bytes and the terminating zero that sodium_bin2hex writes: 33.
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

Reply error_reply(int status, const std::string& code, const std::string& message) {
  Json j;
  j["code"] = code;
  j["message"] = message;
  return {status, "application/json", j.dump()};
}

Reply json_reply(const Json& body, int status) {
  return {status, "application/json", body.dump()};
}

std::int64_t server_now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

std::string random_token(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  randombytes_buf(bytes.data(), n);
  // The encoded length includes the terminating zero: 32 bytes need 44 characters here, and the
  // resize below cuts the string to the 43 that count.
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_URLSAFE_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), n,
                    sodium_base64_VARIANT_URLSAFE_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::string sha256_text(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, bytes.data(), bytes.size());
  char hex[2 * crypto_hash_sha256_BYTES + 1];
  sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
  return hex;
}

std::string sha256_text(const std::string& text) {
  return sha256_text(std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Hashes the pepper followed by the key, so a stored hash cannot be tested against a guessed key
// without the pepper. Another pepper or another order would make the stored hashes stop matching.
std::vector<std::uint8_t> AccountServer::Impl::auth_hash(
    const std::vector<std::uint8_t>& auth_key) const {
  std::vector<std::uint8_t> data = pepper;
  data.insert(data.end(), auth_key.begin(), auth_key.end());
  std::vector<std::uint8_t> digest(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(digest.data(), data.data(), data.size());
  return digest;
}

// Records a violation besides building the 400. A refusal that should leave the violations list
// alone goes through error_reply() directly.
Reply AccountServer::Impl::bad_request(const std::string& what) {
  violation("bad request: " + what);
  return error_reply(400, "bad_request", what);
}

// The success answer without data has two forms, an empty 204 or a 200 with the JSON text null,
// chosen by the options.
Reply AccountServer::Impl::unit() const {
  if (options.unit_as_null)
    return {200, "application/json", "null"};
  return {204, "", ""};
}

// Gives the parsed body, or nothing with `refusal` filled in, which the caller must then return. A
// wrong content type is only recorded, and parsing goes on.
std::optional<Json> AccountServer::Impl::json_body(const LoggedRequest& r, Reply& refusal) {
  if (r.header("content-type") != "application/json")
    violation("JSON body without content-type application/json: " + r.target);
  BadRequest bad;
  auto json = parse_strict(r.body_text(), bad);
  if (!json) {
    refusal = bad_request(bad.what);
    return std::nullopt;
  }
  const std::string text = r.body_text();
  if (text.find('\\') == std::string::npos) {
    try {
      if (json->dump() != text)
        violation("body not compact: " + r.target);
    } catch (const nlohmann::json::exception&) {
      violation("body not UTF-8: " + r.target);
    }
  }
  return json;
}

std::optional<Caller> AccountServer::Impl::authenticate(const LoggedRequest& r, Reply& refusal) {
  const auto header = r.header("Authorization");
  if (!header || !header->starts_with("Bearer ")) {
    violation("no bearer token: " + r.method + " " + r.target);
    refusal = error_reply(401, "unauthorized", "登录已失效");
    return std::nullopt;
  }
  // Cuts off the 7 characters of "Bearer ". A token that is not found gives a 401 but no
  // violation, unlike a missing header.
  const auto caller = store->resolve_token(sha256_text(header->substr(7)));
  if (!caller) {
    refusal = error_reply(401, "unauthorized", "登录已失效");
    return std::nullopt;
  }
  const auto account = store->account_by_id(caller->first);
  if (!account) {
    refusal = error_reply(401, "unauthorized", "登录已失效");
    return std::nullopt;
  }
  if (account->disabled) {
    refusal = error_reply(403, "disabled", "账号已停用");
    return std::nullopt;
  }
  // Reached only after all checks, so a refused request does not count as a sign of life of the
  // device.
  Statement s(store->db(), "UPDATE devices SET last_seen = ?2 WHERE id = ?1");
  s.bind(1, caller->second).bind(2, server_now_ms()).run();
  return Caller{caller->first, caller->second};
}

Json AccountServer::Impl::account_bundle(const StoredAccount& a) const {
  Json j;
  j["role"] = a.role;
  j["account_id"] = a.id;
  j["email"] = a.email;
  j["kdf_params"] = Json::parse(a.kdf_params);
  j["salt"] = b64_encode(a.salt);
  j["wrapped_vault_key"] = b64_encode(a.wrapped_vault_key);
  j["wrapped_by_recovery"] =
      a.wrapped_by_recovery ? Json(b64_encode(*a.wrapped_by_recovery)) : kNull;
  j["key_check"] = b64_encode(a.key_check);
  return j;
}

// Each call adds a device, so a second login from the same machine gets its own row and token. The
// token leaves in this reply and the store holds its hash, so it cannot be looked up again later.
// The device JSON must have passed is_device_info(), since get<std::string>() throws on another
// type.
Json AccountServer::Impl::session(const StoredAccount& a, const Json& device) {
  const std::string token = random_token(32);
  StoredDevice d;
  d.id = random_id();
  d.account_id = a.id;
  d.name = device["name"].get<std::string>();
  d.platform = device["platform"].get<std::string>();
  d.created_at = d.last_seen = server_now_ms();
  store->insert_device(d, sha256_text(token));
  Json j;
  j["account"] = account_bundle(a);
  j["device_id"] = d.id;
  j["token"] = token;
  return j;
}

Reply AccountServer::Impl::route(const LoggedRequest& r, const std::string& path,
                                 const std::string& query) {
  const std::string& m = r.method;
  if (path.starts_with("/v1/auth/")) {
    if (r.header("Authorization"))
      violation("Authorization sent to " + path);
    if (m == "POST" && path == "/v1/auth/prelogin")
      return prelogin(r);
    if (m == "POST" && path == "/v1/auth/login")
      return login(r);
    if (m == "POST" && path == "/v1/auth/register")
      return register_account(r);
    return error_reply(404, "not_found", "no such route");
  }
  Reply refusal;
  const auto caller = authenticate(r, refusal);
  if (!caller)
    return refusal;
  if (path == "/v1/sync" && m == "GET")
    return pull(*caller, query);
  if (path == "/v1/sync" && m == "POST")
    return push(*caller, r);
  if (path == "/v1/account" && m == "GET")
    return get_account(*caller);
  if (path == "/v1/account/password" && m == "PUT")
    return change_password(*caller, r);
  if (path == "/v1/account/delete" && m == "POST")
    return delete_account(*caller, r);
  if (path == "/v1/devices" && m == "GET")
    return list_devices(*caller);
  // The 12 characters of "/v1/devices/" are cut off, and the rest is the device id.
  if (path.starts_with("/v1/devices/") && m == "DELETE")
    return revoke_device(*caller, path.substr(12));
  if (path.starts_with("/v1/admin/"))
    return admin(*caller, r, path);
  if (path.starts_with("/v1/blobs"))
    return blobs(*caller, r, path);
  return error_reply(404, "not_found", "no such route");
}

}  // namespace qm::test
