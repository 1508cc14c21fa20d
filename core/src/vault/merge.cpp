/*
 * Merges two edited copies of an item's JSON body, using the last common version when there is
 * one. Each member is decided by merge_members: a change on one side wins, and a clash goes to the
 * newer side and is reported as a conflict. Password lists are merged more finely by turning their
 * entries into an object keyed by id, so the same rule applies per entry. For a password list or a
 * repo secret, a further step edits an already merged body in place.
 */
#include "qm/core/vault/merge.h"

#include <map>
#include <set>
#include <string>

#include "qm/core/json/json_equal.h"
#include "qm/core/vault/password_list.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

const json* find_member(const json* object, const std::string& name) {
  if (!object || !object->is_object())
    return nullptr;
  const auto found = object->find(name);
  return found == object->end() ? nullptr : &*found;
}

// An absent member equals nothing, not even another absent one, so callers test for absence on
// both sides themselves.
bool equal(const json* a, const json* b) {
  return a && b && json_strict_equal(*a, *b);
}

// The per-member rule. `require_base` is the general merge, where no base object makes every
// difference a conflict.
MergeResult merge_members(const json* base, const json& local, const json& server, bool local_newer,
                          bool require_base) {
  // A base that is not an object is treated like no base at all.
  const json* base_object = base && base->is_object() ? base : nullptr;
  // The union of both sides' names; a member only the base has was removed on both sides and stays
  // out.
  std::set<std::string> names;
  for (auto it = local.begin(); it != local.end(); ++it)
    names.insert(it.key());
  for (auto it = server.begin(); it != server.end(); ++it)
    names.insert(it.key());

  MergeResult result{json::object(), false};
  // With base {a:1, b:2}, local {a:1, b:3} and server {a:5}, a becomes 5 because only the server
  // changed it. b was changed here and removed there, so it is a conflict: 3 if local is newer,
  // else dropped.
  for (const std::string& name : names) {
    const json* l = find_member(&local, name);
    const json* s = find_member(&server, name);
    const json* b = find_member(base_object, name);
    const json* taken = nullptr;
    if (equal(l, s)) {
      taken = l;
    } else if (!base_object && require_base) {
      result.conflicted = true;
      taken = local_newer ? l : s;
    } else if (l && b && equal(l, b)) {
      taken = s;  // only the server changed it (or removed it)
    } else if (s && b && equal(s, b)) {
      taken = l;  // only this device changed it (or removed it)
    } else if (!b && (!l || !s)) {
      taken = l ? l : s;  // added on one side
    } else {
      result.conflicted = true;
      taken = local_newer ? l : s;
    }
    // A null choice means that the winning side removed the member, so it is left out.
    if (taken)
      result.merged[name] = *taken;
  }
  return result;
}

// Lives for the whole program, so object_or_empty can return a reference to it.
const json empty_object = json::object();

const json& object_or_empty(const json* value) {
  return value && value->is_object() ? *value : empty_object;
}

// Entries keyed by id ("" for an element without a text id); the last of equal keys wins.
json entries_by_id(const json& body) {
  json map = json::object();
  const json* entries = find_member(&body, "entries");
  if (entries && entries->is_array()) {
    for (const json& element : *entries) {
      const json* id = find_member(&element, "id");
      map[id && id->is_string() ? id->get<std::string>() : std::string()] = element;
    }
  }
  return map;
}

// Must form the key just as entries_by_id does, since merged_entries looks its result up in that
// map.
std::string entry_key(const json& element) {
  const json* id = find_member(&element, "id");
  return id && id->is_string() ? id->get<std::string>() : std::string();
}

// The map has lost the list order, so it is rebuilt here: the newer side's entries first, then
// those only the other side has. An order of [b, a] against [a, c] gives b, a, c. The content
// comes from the map, and an id missing there was removed by the merge.
json merged_entries(const json& newer, const json& other, const json& merged_map) {
  json list = json::array();
  std::set<std::string> seen;
  for (const json* body : {&newer, &other}) {
    const json* entries = find_member(body, "entries");
    if (!entries || !entries->is_array())
      continue;
    for (const json& element : *entries) {
      const std::string key = entry_key(element);
      if (!seen.insert(key).second)
        continue;
      if (const auto found = merged_map.find(key); found != merged_map.end())
        list.push_back(*found);
    }
  }
  return list;
}

// Merges an object keyed by entry id, then drops the keys whose entry did not survive, so no
// password or history is left without its entry. The conflict flag is set before that pruning and
// so still counts the dropped keys.
bool merge_keyed_member(const json* base, const json& local, const json& server, json& merged,
                        const char* name, const json& merged_map, bool local_newer) {
  const json base_member = base ? object_or_empty(find_member(base, name)) : json();
  MergeResult r =
      json_members_merge(base ? &base_member : nullptr, object_or_empty(find_member(&local, name)),
                         object_or_empty(find_member(&server, name)), local_newer);
  for (auto it = r.merged.begin(); it != r.merged.end();) {
    if (merged_map.contains(it.key()))
      ++it;
    else
      it = r.merged.erase(it);
  }
  // An empty result removes the member rather than leaving an empty object behind.
  if (r.merged.empty())
    merged.erase(name);
  else
    merged[name] = std::move(r.merged);
  return r.conflicted;
}

}  // namespace

MergeResult item_merge_fields(const json* base, const json& local, const json& server,
                              bool local_newer) {
  // Bodies that are not both objects cannot be merged by member, so the newer one is taken whole,
  // with a conflict unless they are equal.
  if (!local.is_object() || !server.is_object())
    return {local_newer ? local : server, !json_strict_equal(local, server)};
  return merge_members(base, local, server, local_newer, true);
}

// Unlike item_merge_fields, a missing base is no conflict in itself: a member on one side counts
// as added, and only members that differ on both sides clash.
MergeResult json_members_merge(const json* base, const json& local, const json& server,
                               bool local_newer) {
  return merge_members(base, object_or_empty(&local), object_or_empty(&server), local_newer, false);
}

// Rewrites the entries, passwords and password_history of merged; the other members must already
// be merged there, as only their conflict flag is worked out here.
bool password_list_merge(const json* base, const json& local, const json& server, json& merged,
                         bool local_newer) {
  const json base_rest = base ? password_list_rest(*base) : json();
  const bool rest_conflict =
      json_members_merge(base ? &base_rest : nullptr, password_list_rest(local),
                         password_list_rest(server), local_newer)
          .conflicted;

  const json base_map = base ? entries_by_id(*base) : json();
  const MergeResult entries = json_members_merge(base ? &base_map : nullptr, entries_by_id(local),
                                                 entries_by_id(server), local_newer);
  const json& newer = local_newer ? local : server;
  const json& other = local_newer ? server : local;
  if (!merged.is_object())
    merged = json::object();
  // Entries is written only if a side has it, so a body without the member does not gain an empty
  // list.
  if ((local.is_object() && local.contains("entries")) ||
      (server.is_object() && server.contains("entries")))
    merged["entries"] = merged_entries(newer, other, entries.merged);

  const bool passwords_conflict =
      merge_keyed_member(base, local, server, merged, "passwords", entries.merged, local_newer);
  const bool history_conflict = merge_keyed_member(base, local, server, merged, "password_history",
                                                   entries.merged, local_newer);
  return rest_conflict || entries.conflicted || passwords_conflict || history_conflict;
}

// Keeps the losing side's file when both sides changed the content, so that the version not chosen
// can still be recovered from merged["conflict"].
void repo_secret_merge_files(const json* base, const json& local, const json& server, json& merged,
                             bool local_newer, std::int64_t now) {
  const json* lc = find_member(&local, "content");
  const json* sc = find_member(&server, "content");
  const json* bc = base ? find_member(base, "content") : nullptr;
  if ((!lc && !sc) || equal(lc, sc))
    return;
  // With a base, a change on one side only is no clash and records nothing. Without one, any
  // difference in content goes on to be recorded.
  if (base && (equal(lc, bc) || (!lc && !bc) || equal(sc, bc) || (lc && !bc && !sc)))
    return;
  const json& loser = local_newer ? server : local;
  json record = json::object();
  // Only the members the losing side has are copied; if it had removed the content, the record
  // carries none.
  for (const char* name : {"content", "sha256", "size", "edited_on"})
    if (const json* value = find_member(&loser, name))
      record[name] = *value;
  record["at"] = json_integer(now);
  if (merged.is_object())
    merged["conflict"] = std::move(record);
}

}  // namespace qm::core
