// The file-blob routes of the test account server: the missing ids, the reservation, upload and
// download.
#include <sqlite3.h>

#include "server_impl.h"

namespace qm::test {

// Serves the file blobs of an account: it reports which ids are absent, checks a planned upload
// against the quota, and stores or returns single blobs. The two fixed POST paths are matched
// first, and what remains after the prefix is then taken as a blob id. Rows are keyed by account
// and id, and the account comes from the authenticated caller, so one account cannot read or
// replace the blobs of another. With old_server set, every request gets an HTML 404 instead.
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
    // The reply keeps the order of the request, and an absent id that was sent twice is listed
    // twice.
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
    // The dereference relies on authenticate() having found this account earlier in the same
    // request.
    const auto account = *store->account_by_id(c.account_id);
    // SUM over no rows is NULL, which COALESCE turns into 0 for an account without blobs.
    Statement used(db, "SELECT COALESCE(SUM(LENGTH(bytes)), 0) FROM blobs WHERE account_id = ?1");
    used.bind(1, c.account_id).step();
    // An account without a quota has no limit. Filling the quota exactly is allowed: with a quota
    // of 100 and 60 bytes stored, 40 more pass and 41 get the 507.
    if (account.quota_bytes && used.integer(0) + bytes > *account.quota_bytes)
      return error_reply(507, "quota_exceeded", "存储空间不足");
    // The account id is the primary key, so a new reservation replaces the former one and does not
    // add to it.
    Statement s(db, "INSERT OR REPLACE INTO reservations VALUES (?1, ?2)");
    s.bind(1, c.account_id).bind(2, bytes).run();
    return unit();
  }
  if (!path.starts_with("/v1/blobs/"))
    return error_reply(404, "not_found", "no such route");
  // Skips the 10 characters of "/v1/blobs/".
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
    // The digests are compared as text and sha256_text() writes lower-case digits, so an
    // upper-case digest is refused.
    if (*digest != sha256_text(r.body))
      return error_reply(400, "bad_request", "hash mismatch");
    // A repeated upload of an id replaces its bytes, digest and file item.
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
