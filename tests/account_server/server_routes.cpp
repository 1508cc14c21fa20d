// The route handlers of the test account server. Each handler checks the request as strictly as
// the protocol allows, records every breach as a violation, and answers like a real server.
#include <algorithm>
#include <charconv>
#include <filesystem>
#include <utility>

#include <cstring>

#include <sodium.h>
#include <sqlite3.h>

#include "server_impl.h"

namespace qm::test {

// The close code sent to the realtime channels of an account that was disabled or deleted.
constexpr std::uint16_t kAccountGoneCloseCode = 1008;

namespace {

const Json kNull = nullptr;

bool is_identifier(std::string_view id) {
  if (id.empty() || id.size() > 128)
    return false;
  for (char c : id)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-'))
      return false;
  return true;
}

bool is_lower_uuid(const std::string& s) {
  if (s.size() != 36)
    return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-')
        return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
      return false;
    }
  }
  return true;
}

bool is_u32(const Json& v) {
  return v.is_number_unsigned() && v.get<std::uint64_t>() <= UINT32_MAX;
}

std::optional<std::vector<std::uint8_t>> bytes_of_length(const Json& v, std::size_t length) {
  auto bytes = b64_decode(v);
  if (!bytes || bytes->size() != length)
    return std::nullopt;
  return bytes;
}

std::optional<std::vector<std::uint8_t>> envelope(const Json& v) {
  auto bytes = b64_decode(v);
  if (!bytes || !is_envelope(*bytes))
    return std::nullopt;
  return bytes;
}

bool is_device_info(const Json& v, BadRequest& bad) {
  return has_members(v, {"name", "platform"}, bad) && v["name"].is_string() &&
         v["platform"].is_string();
}

std::string random_id() {
  std::uint8_t bytes[16];
  randombytes_buf(bytes, sizeof bytes);
  char hex[33];
  sodium_bin2hex(hex, sizeof hex, bytes, sizeof bytes);
  return hex;
}

Json item_json(const StoredItem& item) {
  Json j;
  j["id"] = item.id;
  j["type_enc"] = item.type_enc;
  j["ciphertext"] = b64_encode(item.ciphertext);
  j["revision"] = item.revision;
  j["updated_at"] = item.updated_at;
  j["deleted"] = item.deleted;
  return j;
}

std::string invite_code() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  for (int group = 0; group < 4; ++group) {
    if (group > 0)
      code += '-';
    for (int i = 0; i < 4; ++i)
      code += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  }
  return code;
}

std::optional<std::int64_t> parse_i64(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

std::optional<std::string> query_value(const std::string& query, const std::string& name) {
  std::string_view rest = query;
  while (!rest.empty()) {
    const auto amp = rest.find('&');
    const std::string_view pair = rest.substr(0, amp);
    if (pair.starts_with(name + "="))
      return std::string(pair.substr(name.size() + 1));
    if (amp == std::string_view::npos)
      break;
    rest.remove_prefix(amp + 1);
  }
  return std::nullopt;
}

}  // namespace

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

std::vector<std::uint8_t> AccountServer::Impl::auth_hash(
    const std::vector<std::uint8_t>& auth_key) const {
  std::vector<std::uint8_t> data = pepper;
  data.insert(data.end(), auth_key.begin(), auth_key.end());
  std::vector<std::uint8_t> digest(crypto_hash_sha256_BYTES);
  crypto_hash_sha256(digest.data(), data.data(), data.size());
  return digest;
}

Reply AccountServer::Impl::bad_request(const std::string& what) {
  violation("bad request: " + what);
  return error_reply(400, "bad_request", what);
}

Reply AccountServer::Impl::unit() const {
  if (options.unit_as_null)
    return {200, "application/json", "null"};
  return {204, "", ""};
}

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
  if (path.starts_with("/v1/devices/") && m == "DELETE")
    return revoke_device(*caller, path.substr(12));
  if (path.starts_with("/v1/admin/"))
    return admin(*caller, r, path);
  if (path.starts_with("/v1/blobs"))
    return blobs(*caller, r, path);
  return error_reply(404, "not_found", "no such route");
}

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
    crypto_auth_hmacsha256(mac, reinterpret_cast<const std::uint8_t*>(email.data()), email.size(),
                           pepper.data());
    j["kdf_params"] = Json::parse(options.unknown_kdf_params);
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
  if (!account || sodium_memcmp(hash.data(), account->auth_hash.data(), hash.size()) != 0)
    return error_reply(401, "invalid_credentials", "账号或主密码不正确");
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
  if (!has_members(kdf, {"alg", "m_kib", "p", "t"}, bad) || kdf["alg"] != "argon2id" ||
      !is_u32(kdf["m_kib"]) || !is_u32(kdf["p"]) || !is_u32(kdf["t"]))
    return bad_request("register: kdf_params " + bad.what);
  const auto salt = bytes_of_length(b["salt"], 16);
  const auto wrapped = envelope(b["wrapped_vault_key"]);
  const auto check = envelope(b["key_check"]);
  std::optional<std::vector<std::uint8_t>> recovery;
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
  if (options.require_invite) {
    if (b["invite_code"].is_null())
      return error_reply(403, "invite_invalid", "邀请码无效");
    Statement s(store->db(),
                "SELECT id FROM invites WHERE code = ?1 AND used_at IS NULL AND expires_at > ?2");
    s.bind(1, b["invite_code"].get<std::string>()).bind(2, server_now_ms());
    if (!s.step())
      return error_reply(403, "invite_invalid", "邀请码无效");
    invite_id = s.text(0);
  }
  if (store->account_by_email(email) || store->account_by_id(account_id))
    return error_reply(409, "conflict", "账号已存在");
  StoredAccount a;
  a.id = account_id;
  a.email = email;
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

Reply AccountServer::Impl::pull(const Caller& c, const std::string& query) {
  const auto since_text = query_value(query, "since");
  const auto limit_text = query_value(query, "limit");
  const auto since = since_text ? parse_i64(*since_text) : std::nullopt;
  const auto limit = limit_text ? parse_i64(*limit_text) : std::nullopt;
  if (!since || !limit)
    return bad_request("pull: since and limit must be integers");
  if (*limit != 500)
    violation("pull limit is not 500: " + query);
  const std::int64_t page = std::min(*limit, options.page_size);
  auto items = store->items_since(c.account_id, *since, page + 1);
  const bool has_more = static_cast<std::int64_t>(items.size()) > page;
  if (has_more)
    items.pop_back();
  Json list = Json::array();
  for (const auto& item : items)
    list.push_back(item_json(item));
  Json j;
  j["items"] = std::move(list);
  j["current_revision"] = store->account_by_id(c.account_id)->revision;
  j["has_more"] = has_more;
  return json_reply(j);
}

Reply AccountServer::Impl::push(const Caller& c, const LoggedRequest& r) {
  Reply refusal;
  const auto body = json_body(r, refusal);
  if (!body)
    return refusal;
  BadRequest bad;
  if (!has_members(*body, {"items"}, bad) || !(*body)["items"].is_array())
    return bad_request("push: " + bad.what);
  const Json& items = (*body)["items"];
  if (items.empty() || items.size() > 500)
    return bad_request("push: 1 to 500 items per batch");
  std::vector<StoredItem> batch;
  std::vector<std::int64_t> bases;
  for (const Json& item : items) {
    if (!has_members(
            item, {"id", "base_revision", "type_enc", "ciphertext", "updated_at", "deleted"}, bad))
      return bad_request("push item: " + bad.what);
    const auto tag = b64_decode(item["type_enc"]);
    const auto sealed = envelope(item["ciphertext"]);
    if (!item["id"].is_string() || !is_i64(item["base_revision"]) || !is_i64(item["updated_at"]) ||
        !item["deleted"].is_boolean() || !tag || tag->size() != 16 || !sealed)
      return bad_request("push item: member types, type tag or envelope");
    batch.push_back(StoredItem{item["id"].get<std::string>(), item["type_enc"].get<std::string>(),
                               *sealed, 0, item["updated_at"].get<std::int64_t>(),
                               item["deleted"].get<bool>()});
    bases.push_back(item["base_revision"].get<std::int64_t>());
  }
  Json results = Json::array();
  store->exec("BEGIN");
  for (std::size_t i = 0; i < batch.size(); ++i) {
    const auto stored = store->item(c.account_id, batch[i].id);
    Json result;
    if (stored && stored->revision != bases[i]) {
      result["status"] = "conflict";
      result["id"] = batch[i].id;
      result["server"] = item_json(*stored);
    } else {
      batch[i].revision = store->next_revision(c.account_id);
      store->put_item(c.account_id, batch[i]);
      result["status"] = "ok";
      result["id"] = batch[i].id;
      result["revision"] = batch[i].revision;
    }
    results.push_back(std::move(result));
  }
  store->exec("COMMIT");
  const std::int64_t current = store->account_by_id(c.account_id)->revision;
  const bool accepted = std::any_of(results.begin(), results.end(),
                                    [](const Json& r) { return r["status"] == "ok"; });
  // Every device of the account learns of the new revision, the pusher's own included.
  if (accepted)
    events.send_text(c.account_id,
                     R"({"type":"revision","revision":)" + std::to_string(current) + "}");
  Json j;
  j["results"] = std::move(results);
  j["current_revision"] = current;
  return json_reply(j);
}

Reply AccountServer::Impl::get_account(const Caller& c) {
  return json_reply(account_bundle(*store->account_by_id(c.account_id)));
}

Reply AccountServer::Impl::change_password(const Caller& c, const LoggedRequest& r) {
  Reply refusal;
  const auto body = json_body(r, refusal);
  if (!body)
    return refusal;
  BadRequest bad;
  if (!has_members(*body, {"old_auth_key", "new_auth_key", "wrapped_vault_key"}, bad))
    return bad_request("password: " + bad.what);
  const auto account = *store->account_by_id(c.account_id);
  const Json& old_key = (*body)["old_auth_key"];
  if (!old_key.is_null()) {
    const auto key = bytes_of_length(old_key, 32);
    if (!key)
      return bad_request("password: old_auth_key");
    const auto hash = auth_hash(*key);
    if (sodium_memcmp(hash.data(), account.auth_hash.data(), hash.size()) != 0)
      return error_reply(401, "invalid_credentials", "原主密码不正确");
  }
  const auto new_key = bytes_of_length((*body)["new_auth_key"], 32);
  const auto wrapped = envelope((*body)["wrapped_vault_key"]);
  if (!new_key || !wrapped)
    return bad_request("password: new_auth_key or wrapped_vault_key");
  Statement s(store->db(),
              "UPDATE accounts SET auth_hash = ?2, wrapped_vault_key = ?3 WHERE id = ?1");
  s.bind(1, c.account_id).bind(2, auth_hash(*new_key)).bind(3, *wrapped).run();
  return json_reply(account_bundle(*store->account_by_id(c.account_id)));
}

Reply AccountServer::Impl::delete_account(const Caller& c, const LoggedRequest& r) {
  if (options.old_server)
    return {404, "text/html", "<html><body>Not Found</body></html>"};
  Reply refusal;
  const auto body = json_body(r, refusal);
  if (!body)
    return refusal;
  BadRequest bad;
  if (!has_members(*body, {"auth_key"}, bad))
    return bad_request("delete: " + bad.what);
  const auto key = bytes_of_length((*body)["auth_key"], 32);
  if (!key)
    return bad_request("delete: auth_key");
  const auto account = *store->account_by_id(c.account_id);
  const auto hash = auth_hash(*key);
  if (sodium_memcmp(hash.data(), account.auth_hash.data(), hash.size()) != 0)
    return error_reply(401, "invalid_credentials", "主密码不正确");
  if (account.role == "admin" && store->admin_count() == 1 && store->account_count() > 1)
    return error_reply(409, "last_admin", "最后一个管理员不能注销");
  for (const char* sql :
       {"DELETE FROM devices WHERE account_id = ?1", "DELETE FROM items WHERE account_id = ?1",
        "DELETE FROM blobs WHERE account_id = ?1", "DELETE FROM accounts WHERE id = ?1"}) {
    Statement s(store->db(), sql);
    s.bind(1, c.account_id).run();
  }
  events.close(c.account_id, kAccountGoneCloseCode);
  return unit();
}

Reply AccountServer::Impl::list_devices(const Caller& c) {
  Statement s(store->db(),
              "SELECT id, name, platform, created_at, last_seen FROM devices WHERE account_id = ?1 "
              "ORDER BY created_at, id");
  s.bind(1, c.account_id);
  Json list = Json::array();
  while (s.step()) {
    Json d;
    d["id"] = s.text(0);
    d["name"] = s.text(1);
    d["platform"] = s.text(2);
    d["created_at"] = s.integer(3);
    d["last_seen"] = s.integer(4);
    d["current"] = s.text(0) == c.device_id;
    list.push_back(std::move(d));
  }
  return json_reply(list);
}

Reply AccountServer::Impl::revoke_device(const Caller& c, const std::string& id) {
  if (!is_identifier(id))
    return bad_request("device id in path: " + id);
  Statement s(store->db(), "DELETE FROM devices WHERE id = ?1 AND account_id = ?2");
  s.bind(1, id).bind(2, c.account_id).run();
  if (sqlite3_changes(store->db()) == 0)
    return error_reply(404, "not_found", "设备不存在");
  events.device_revoked(c.account_id, id);
  return unit();
}

Reply AccountServer::Impl::admin(const Caller& c, const LoggedRequest& r, const std::string& path) {
  const auto me = *store->account_by_id(c.account_id);
  if (me.role != "admin")
    return error_reply(403, "forbidden", "需要管理员权限");
  const std::string& m = r.method;
  sqlite3* db = store->db();
  if (path == "/v1/admin/stats" && m == "GET") {
    Statement items(db, "SELECT COUNT(*) FROM items");
    items.step();
    const auto space = std::filesystem::space(dir);
    Json j;
    j["accounts"] = store->account_count();
    j["items"] = items.integer(0);
    j["disk_total_bytes"] = static_cast<std::uint64_t>(space.capacity);
    j["disk_free_bytes"] = static_cast<std::uint64_t>(space.available);
    j["version"] = "test-server";
    return json_reply(j);
  }
  if (path == "/v1/admin/users" && m == "GET") {
    Statement s(db,
                "SELECT a.id, a.email, a.role, a.created_at, a.disabled, a.quota_bytes, "
                "(SELECT COUNT(*) FROM devices d WHERE d.account_id = a.id), "
                "(SELECT COUNT(*) FROM items i WHERE i.account_id = a.id), "
                "(SELECT COALESCE(SUM(LENGTH(bytes)), 0) FROM blobs b WHERE b.account_id = a.id) "
                "FROM accounts a ORDER BY a.created_at, a.id");
    Json list = Json::array();
    while (s.step()) {
      Json u;
      u["id"] = s.text(0);
      u["email"] = s.text(1);
      u["role"] = s.text(2);
      u["created_at"] = s.integer(3);
      u["disabled"] = s.integer(4) != 0;
      u["quota_bytes"] = s.is_null(5) ? kNull : Json(s.integer(5));
      u["device_count"] = s.integer(6);
      u["item_count"] = s.integer(7);
      u["used_bytes"] = s.integer(8);
      list.push_back(std::move(u));
    }
    return json_reply(list);
  }
  if (path.starts_with("/v1/admin/users/")) {
    const std::string id = path.substr(16);
    if (!is_identifier(id))
      return bad_request("account id in path: " + id);
    const auto target = store->account_by_id(id);
    if (!target)
      return error_reply(404, "not_found", "账号不存在");
    if (m == "PATCH") {
      Reply refusal;
      const auto body = json_body(r, refusal);
      if (!body)
        return refusal;
      BadRequest bad;
      if (!has_members(*body, {"disabled", "quota_bytes"}, bad))
        return bad_request("update user: " + bad.what);
      const Json& disabled = (*body)["disabled"];
      const Json& quota = (*body)["quota_bytes"];
      if (!(disabled.is_null() || disabled.is_boolean()) || !(quota.is_null() || is_i64(quota)))
        return bad_request("update user: member types");
      if (target->role == "admin")
        return error_reply(403, "forbidden", "不能修改管理员");
      if (!disabled.is_null()) {
        Statement s(db, "UPDATE accounts SET disabled = ?2 WHERE id = ?1");
        s.bind(1, id).bind(2, std::int64_t{disabled.get<bool>()}).run();
        // A disabled account's devices keep no realtime channel open.
        if (disabled.get<bool>())
          events.close(id, kAccountGoneCloseCode);
      }
      if (!quota.is_null()) {
        Statement s(db, "UPDATE accounts SET quota_bytes = ?2 WHERE id = ?1");
        s.bind(1, id).bind(2, quota.get<std::int64_t>()).run();
      }
      return unit();
    }
    if (m == "DELETE") {
      if (target->id == me.id && store->admin_count() == 1)
        return error_reply(409, "last_admin", "最后一个管理员不能删除");
      if (target->role == "admin" && target->id != me.id)
        return error_reply(403, "forbidden", "不能删除管理员");
      for (const char* sql :
           {"DELETE FROM devices WHERE account_id = ?1", "DELETE FROM items WHERE account_id = ?1",
            "DELETE FROM blobs WHERE account_id = ?1", "DELETE FROM accounts WHERE id = ?1"}) {
        Statement s(db, sql);
        s.bind(1, id).run();
      }
      events.close(id, kAccountGoneCloseCode);
      return unit();
    }
  }
  if (path == "/v1/admin/invites" && m == "GET") {
    Statement s(db,
                "SELECT id, note, created_at, expires_at, used_by_email, used_at FROM invites "
                "ORDER BY created_at, id");
    Json list = Json::array();
    while (s.step()) {
      Json i;
      i["code"] = kNull;
      i["id"] = s.text(0);
      i["note"] = s.is_null(1) ? kNull : Json(s.text(1));
      i["created_at"] = s.integer(2);
      i["expires_at"] = s.integer(3);
      i["used_by_email"] = s.is_null(4) ? kNull : Json(s.text(4));
      i["used_at"] = s.is_null(5) ? kNull : Json(s.integer(5));
      list.push_back(std::move(i));
    }
    return json_reply(list);
  }
  if (path == "/v1/admin/invites" && m == "POST") {
    Reply refusal;
    const auto body = json_body(r, refusal);
    if (!body)
      return refusal;
    BadRequest bad;
    if (!has_members(*body, {"note"}, bad) ||
        !((*body)["note"].is_null() || (*body)["note"].is_string()))
      return bad_request("create invite: " + bad.what);
    const std::string id = random_id();
    const std::string code = invite_code();
    const std::int64_t now = server_now_ms();
    Statement s(db, "INSERT INTO invites VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL)");
    s.bind(1, id).bind(2, code);
    if ((*body)["note"].is_null())
      s.bind_null(3);
    else
      s.bind(3, (*body)["note"].get<std::string>());
    s.bind(4, now).bind(5, now + 7 * 24 * 3600 * 1000LL).run();
    Json i;
    i["code"] = code;
    i["id"] = id;
    i["note"] = (*body)["note"];
    i["created_at"] = now;
    i["expires_at"] = now + 7 * 24 * 3600 * 1000LL;
    i["used_by_email"] = kNull;
    i["used_at"] = kNull;
    return json_reply(i);
  }
  if (path.starts_with("/v1/admin/invites/") && m == "DELETE") {
    const std::string id = path.substr(18);
    if (!is_identifier(id))
      return bad_request("invite id in path: " + id);
    Statement s(db, "DELETE FROM invites WHERE id = ?1");
    s.bind(1, id).run();
    if (sqlite3_changes(db) == 0)
      return error_reply(404, "not_found", "邀请码不存在");
    return unit();
  }
  return error_reply(404, "not_found", "no such route");
}

Reply AccountServer::Impl::blobs(const Caller& c, const LoggedRequest& r, const std::string& path) {
  if (options.old_server)
    return {404, "text/html", "<html><body>Not Found</body></html>"};
  const std::string& m = r.method;
  sqlite3* db = store->db();
  if (path == "/v1/blobs/missing" && m == "POST") {
    Reply refusal;
    const auto body = json_body(r, refusal);
    if (!body)
      return refusal;
    BadRequest bad;
    if (!has_members(*body, {"ids"}, bad) || !(*body)["ids"].is_array())
      return bad_request("missing: " + bad.what);
    const Json& ids = (*body)["ids"];
    if (ids.empty() || ids.size() > 1000)
      return bad_request("missing: 1 to 1000 ids");
    Json missing = Json::array();
    for (const Json& id : ids) {
      if (!id.is_string())
        return bad_request("missing: ids must be strings");
      Statement s(db, "SELECT 1 FROM blobs WHERE account_id = ?1 AND id = ?2");
      s.bind(1, c.account_id).bind(2, id.get<std::string>());
      if (!s.step())
        missing.push_back(id);
    }
    Json j;
    j["missing"] = std::move(missing);
    return json_reply(j);
  }
  if (path == "/v1/blobs/reserve" && m == "POST") {
    Reply refusal;
    const auto body = json_body(r, refusal);
    if (!body)
      return refusal;
    BadRequest bad;
    if (!has_members(*body, {"bytes"}, bad) || !is_i64((*body)["bytes"]))
      return bad_request("reserve: " + bad.what);
    const std::int64_t bytes = (*body)["bytes"].get<std::int64_t>();
    if (bytes < 0)
      return error_reply(400, "bad_request", "bytes must not be negative");
    const auto account = *store->account_by_id(c.account_id);
    Statement used(db, "SELECT COALESCE(SUM(LENGTH(bytes)), 0) FROM blobs WHERE account_id = ?1");
    used.bind(1, c.account_id).step();
    if (account.quota_bytes && used.integer(0) + bytes > *account.quota_bytes)
      return error_reply(507, "quota_exceeded", "存储空间不足");
    Statement s(db, "INSERT OR REPLACE INTO reservations VALUES (?1, ?2)");
    s.bind(1, c.account_id).bind(2, bytes).run();
    return unit();
  }
  if (!path.starts_with("/v1/blobs/"))
    return error_reply(404, "not_found", "no such route");
  const std::string id = path.substr(10);
  if (!is_identifier(id))
    return bad_request("blob id in path: " + id);
  if (m == "PUT") {
    const auto item = r.header("x-qm-file-item");
    const auto digest = r.header("x-qm-sha256");
    if (r.header("content-type") != "application/octet-stream")
      violation("blob upload without content-type application/octet-stream");
    if (!item || item->empty() || !digest)
      return bad_request("upload: headers missing");
    if (*digest != sha256_text(r.body))
      return error_reply(400, "bad_request", "hash mismatch");
    Statement s(db, "INSERT OR REPLACE INTO blobs VALUES (?1, ?2, ?3, ?4, ?5)");
    s.bind(1, c.account_id).bind(2, id).bind(3, r.body).bind(4, *digest).bind(5, *item).run();
    return unit();
  }
  if (m == "GET") {
    Statement s(db, "SELECT bytes FROM blobs WHERE account_id = ?1 AND id = ?2");
    s.bind(1, c.account_id).bind(2, id);
    if (!s.step())
      return error_reply(404, "not_found", "文件块不存在");
    const auto bytes = s.blob(0);
    return {200, "application/octet-stream", std::string(bytes.begin(), bytes.end())};
  }
  return error_reply(404, "not_found", "no such route");
}

}  // namespace qm::test
