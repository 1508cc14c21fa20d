// The account's own routes of the test account server: the account, its password, its deletion
// and its devices.
#include <sodium.h>
#include <sqlite3.h>

#include "server_impl.h"

namespace qm::test {

// The lookup is dereferenced without a test, so the caller's account must still exist.
Reply AccountServer::Impl::get_account(const Caller& c) {
  return json_reply(account_bundle(*store->account_by_id(c.account_id)));
}

// Checks the whole body before writing anything, then replaces the key hash and the wrapped vault
// key and answers with the bundle read back from the store. A null old_auth_key skips the
// comparison with the stored hash; any other value must be base64 of exactly 32 bytes.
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
    // The store holds a hash of the key, so the received key is hashed first. sodium_memcmp takes
    // the same time wherever the bytes differ and returns 0 when they are equal.
    if (sodium_memcmp(hash.data(), account.auth_hash.data(), hash.size()) != 0)
      return error_reply(401, "invalid_credentials", "原主密码不正确");
  }
  const auto new_key = bytes_of_length((*body)["new_auth_key"], 32);
  const auto wrapped = envelope((*body)["wrapped_vault_key"]);
  if (!new_key || !wrapped)
    return bad_request("password: new_auth_key or wrapped_vault_key");
  // One UPDATE sets both columns, so the stored hash and the wrapped key always change together.
  Statement s(store->db(),
              "UPDATE accounts SET auth_hash = ?2, wrapped_vault_key = ?3 WHERE id = ?1");
  s.bind(1, c.account_id).bind(2, auth_hash(*new_key)).bind(3, *wrapped).run();
  return json_reply(account_bundle(*store->account_by_id(c.account_id)));
}

// Requires the account's current key as confirmation, removes its rows and then closes its
// realtime connections. With old_server set the route answers like a plain web server's 404 page,
// before the body is even parsed.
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
  // The only administrator may leave just when no other account remains: with one admin among
  // three accounts the answer is 409, with the admin alone the deletion proceeds.
  if (account.role == "admin" && store->admin_count() == 1 && store->account_count() > 1)
    return error_reply(409, "last_admin", "最后一个管理员不能注销");
  // Each statement takes the account id as ?1, so one bind serves them all. The accounts row goes
  // last, after the rows that carry its id.
  for (const char* sql :
       {"DELETE FROM devices WHERE account_id = ?1", "DELETE FROM items WHERE account_id = ?1",
        "DELETE FROM blobs WHERE account_id = ?1", "DELETE FROM accounts WHERE id = ?1"}) {
    Statement s(store->db(), sql);
    s.bind(1, c.account_id).run();
  }
  // Sent after the rows are gone, so a client that reacts to the close finds the account already
  // deleted.
  events.close(c.account_id, kAccountGoneCloseCode);
  return unit();
}

// Sorting by id after the creation time keeps the order stable for devices created in the same
// instant. The entry matching the caller's own device is marked as current.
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
  // The account condition keeps a caller from removing another account's device; such an id gets
  // the same 404 as an unknown one.
  Statement s(store->db(), "DELETE FROM devices WHERE id = ?1 AND account_id = ?2");
  s.bind(1, id).bind(2, c.account_id).run();
  // Counts the rows of the latest completed change on this connection, so it has to be read before
  // any other write.
  if (sqlite3_changes(store->db()) == 0)
    return error_reply(404, "not_found", "设备不存在");
  // The caller may revoke its own device, in which case its own realtime connections are closed as
  // well.
  events.device_revoked(c.account_id, id);
  return unit();
}

}  // namespace qm::test
