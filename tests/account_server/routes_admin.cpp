// The administrator's routes of the test account server: statistics, accounts and invites.
#include <filesystem>

#include <sodium.h>
#include <sqlite3.h>

#include "server_impl.h"

namespace qm::test {
namespace {

// Builds four groups of four characters joined by hyphens, 19 characters in all. The alphabet has
// 32 symbols and leaves out I, O, 0 and 1, which are easily confused.
std::string invite_code() {
  static constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
  std::string code;
  for (int group = 0; group < 4; ++group) {
    if (group > 0)
      code += '-';
    // sizeof counts the terminating NUL, so one is subtracted to keep the index within 0 to 31.
    for (int i = 0; i < 4; ++i)
      code += kAlphabet[randombytes_uniform(sizeof kAlphabet - 1)];
  }
  return code;
}

}  // namespace

// Dispatches on path and method, top to bottom. The role is tested before any route, so a caller
// who is not an administrator gets 403 even for a path that does not exist. A known path with an
// unsupported method can fall through to the 404 at the end.
Reply AccountServer::Impl::admin(const Caller& c, const LoggedRequest& r, const std::string& path) {
  const auto me = *store->account_by_id(c.account_id);
  if (me.role != "admin")
    return error_reply(403, "forbidden", "需要管理员权限");
  const std::string& m = r.method;
  sqlite3* db = store->db();
  if (path == "/v1/admin/stats" && m == "GET") {
    Statement items(db, "SELECT COUNT(*) FROM items");
    // COUNT yields exactly one row even for an empty table, so the result of step is not tested.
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
    // The counts are separate subqueries because joining the tables would multiply them: two
    // devices and three items would both count as six. SUM over no rows is NULL, which COALESCE
    // turns into 0 for accounts without blobs.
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
      // An account without a quota of its own is reported as null, not as 0.
      u["quota_bytes"] = s.is_null(5) ? kNull : Json(s.integer(5));
      u["device_count"] = s.integer(6);
      u["item_count"] = s.integer(7);
      u["used_bytes"] = s.integer(8);
      list.push_back(std::move(u));
    }
    return json_reply(list);
  }
  if (path.starts_with("/v1/admin/users/")) {
    // 16 is the length of "/v1/admin/users/". What follows must be a single identifier, so an
    // empty rest or one with another slash is refused with a bad request.
    const std::string id = path.substr(16);
    if (!is_identifier(id))
      return bad_request("account id in path: " + id);
    const auto target = store->account_by_id(id);
    if (!target)
      return error_reply(404, "not_found", "账号不存在");
    // Both members must be present, and null means leave unchanged:
    // {"disabled":null,"quota_bytes":1048576} sets only the quota.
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
      // Both types are checked before either UPDATE, so a bad quota cannot leave the disabled flag
      // already changed.
      if (!(disabled.is_null() || disabled.is_boolean()) || !(quota.is_null() || is_i64(quota)))
        return bad_request("update user: member types");
      // Covers every administrator, the caller's own account included.
      if (target->role == "admin")
        return error_reply(403, "forbidden", "不能修改管理员");
      if (!disabled.is_null()) {
        Statement s(db, "UPDATE accounts SET disabled = ?2 WHERE id = ?1");
        // The boolean is stored as the integer 1 or 0, which the user list turns back with != 0.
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
      // Administrators may delete themselves while another one remains, but never each other. With
      // admins A and B, A deleting A succeeds and A deleting B gets 403; a sole admin deleting
      // itself gets 409.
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
      // Queued after the rows are deleted, so the account is gone by the time its devices see the
      // close.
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
      // The list never reveals a code; it is returned once, in the answer that creates the invite.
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
    // The member check comes first, so that note is known to exist when its type is read.
    if (!has_members(*body, {"note"}, bad) ||
        !((*body)["note"].is_null() || (*body)["note"].is_string()))
      return bad_request("create invite: " + bad.what);
    const std::string id = random_id();
    const std::string code = invite_code();
    const std::int64_t now = server_now_ms();
    // No columns are named, so the values depend on the column order of the invites table. The two
    // trailing NULLs correspond to the unused state that the answer reports as null.
    Statement s(db, "INSERT INTO invites VALUES (?1, ?2, ?3, ?4, ?5, NULL, NULL)");
    s.bind(1, id).bind(2, code);
    if ((*body)["note"].is_null())
      s.bind_null(3);
    else
      s.bind(3, (*body)["note"].get<std::string>());
    // The invite expires seven days after creation, 604800000 ms later. The answer computes it
    // from the same now, so it equals the stored value.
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
    // 18 is the length of "/v1/admin/invites/".
    const std::string id = path.substr(18);
    if (!is_identifier(id))
      return bad_request("invite id in path: " + id);
    // Used and unused invites are deleted alike; zero changed rows means the id was unknown.
    Statement s(db, "DELETE FROM invites WHERE id = ?1");
    s.bind(1, id).run();
    if (sqlite3_changes(db) == 0)
      return error_reply(404, "not_found", "邀请码不存在");
    return unit();
  }
  return error_reply(404, "not_found", "no such route");
}

}  // namespace qm::test
