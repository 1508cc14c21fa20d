// The item routes of the test account server: the pull of a page and the push of a batch.
#include <algorithm>
#include <charconv>

#include "server_impl.h"

namespace qm::test {
namespace {

// Moves items between a client and its account, ordered by a revision counter for each account. A
// pull returns one page of the items above the client's revision, together with the account's
// current revision. A push validates the whole batch and then settles each item by itself: if its
// base revision matches the stored copy, or no copy is stored, it takes the next revision,
// otherwise the server's copy comes back as a conflict. A push with at least one accepted item
// also announces the new revision on the account's event channels.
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

// Accepts only text that is one decimal number from end to end. from_chars skips no spaces and
// takes no plus sign, and the comparison of the end refuses a tail, so "12" gives 12 while "12x",
// "+12" and an empty text give nothing.
std::optional<std::int64_t> parse_i64(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Returns the first match as it was sent, without percent-decoding. In "since=5&limit=500" a
// search for "limit" fails on "since=5", drops those 7 characters and the ampersand, and returns
// "500". The "=" is part of the comparison, so a longer name with the same beginning does not
// match.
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
  // One row beyond the page is requested to learn whether more follow. With a page of 500, 501
  // rows set has_more and the last is dropped; it has the highest revision, so a pull from the
  // last returned revision brings it.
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
  // Everything is parsed before the transaction starts, so one bad item refuses the batch before
  // anything is written. The base in bases[i] belongs to batch[i].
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
    // The type tag is kept as its base64 text, since the decoded form only served the length
    // check. The revision stays 0 until the item is accepted.
    batch.push_back(StoredItem{item["id"].get<std::string>(), item["type_enc"].get<std::string>(),
                               *sealed, 0, item["updated_at"].get<std::int64_t>(),
                               item["deleted"].get<bool>()});
    bases.push_back(item["base_revision"].get<std::int64_t>());
  }
  Json results = Json::array();
  store->exec("BEGIN");
  for (std::size_t i = 0; i < batch.size(); ++i) {
    // Read anew in each round, so an id that occurs twice meets the copy just written. If both
    // entries have base 7 and the first is stored as revision 10, the second becomes a conflict.
    const auto stored = store->item(c.account_id, batch[i].id);
    Json result;
    // An id that is not stored yet is accepted whatever base revision it names.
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

}  // namespace qm::test
