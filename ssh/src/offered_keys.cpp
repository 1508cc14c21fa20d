// ssh/src/offered_keys.cpp — filter, order and de-duplication of the offered keys.
#include "qm/ssh/offered_keys.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "qm/core/util/unicode.h"

namespace qm::ssh {
namespace {

// Turns stored key records into the ordered list of keys to offer. ssh_key_record builds one entry
// from a JSON body and gives nullopt when the public key line does not parse; ssh_key_list_sort
// then filters, sorts and removes duplicates. The two are linked by group_id, which the first sets
// and the second filters and orders by. A text member that is missing or of another type reads as
// empty.
std::string string_member(const nlohmann::json& body, const char* name) {
  if (!body.is_object())
    return {};
  const auto it = body.find(name);
  return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// True unless the member holds false.
bool flag_member(const nlohmann::json& body, const char* name) {
  if (!body.is_object())
    return true;
  const auto it = body.find(name);
  // A JSON boolean false is required to switch the flag off; the string "false", the number 0 or a
  // missing member leaves it on.
  return !(it != body.end() && it->is_boolean() && !it->get<bool>());
}

// Compares as unsigned because char may be signed: byte 0xE4 would then be -28 and sort before "a"
// (97), putting non-ASCII names first.
bool bytes_less(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

}  // namespace

std::optional<OfferedKey> ssh_key_record(std::string id, std::string title,
                                         const std::optional<std::string>& group_id,
                                         const nlohmann::json& body,
                                         const std::vector<GroupView>& key_groups) {
  std::string line = string_member(body, "public_key");
  auto key = PublicKey::from_line(line);
  if (!key)
    return std::nullopt;
  OfferedKey k{std::move(id),
               std::move(title),
               string_member(body, "fingerprint"),
               std::move(line),
               std::move(key).value(),
               std::nullopt,
               flag_member(body, "agent_enabled"),
               flag_member(body, "require_confirm"),
               false};
  // A group that is not in key_groups is dropped, so the key counts as ungrouped and is not held
  // back by the group filter.
  if (group_id && selected_key_group(group_id, key_groups))
    k.group_id = group_id;
  return k;
}

std::optional<GroupView> selected_key_group(const std::optional<std::string>& selection,
                                            const std::vector<GroupView>& key_groups) {
  if (!selection)
    return std::nullopt;
  for (const auto& g : key_groups) {
    if (g.id == *selection)
      return g;
  }
  return std::nullopt;
}

std::vector<OfferedKey> ssh_key_list_sort(std::vector<OfferedKey> records,
                                          const std::optional<std::string>& selected_group_id) {
  std::vector<OfferedKey> kept;
  for (auto& r : records) {
    if (!r.agent_enabled)
      continue;
    // Ungrouped keys pass whatever is selected; a key in group A passes when A is selected and is
    // left out when B or nothing is.
    if (r.group_id && !(selected_group_id && *r.group_id == *selected_group_id))
      continue;
    r.from_group = r.group_id.has_value();
    kept.push_back(std::move(r));
  }
  // The lower-cased name is computed once per record.
  std::vector<std::pair<std::string, std::size_t>> order;
  order.reserve(kept.size());
  for (std::size_t i = 0; i < kept.size(); ++i)
    order.emplace_back(to_lower_full(kept[i].name), i);
  // Keys of the selected group come first, then names in byte order. The stable sort keeps records
  // with equal names in their input order.
  std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) {
    const bool ga = kept[a.second].from_group, gb = kept[b.second].from_group;
    if (ga != gb)
      return ga;
    return bytes_less(a.first, b.first);
  });
  std::vector<OfferedKey> out;
  for (const auto& entry : order) {
    OfferedKey& candidate = kept[entry.second];
    // Runs after sorting so that the first copy in offer order wins: a key stored both in the
    // group and ungrouped keeps its group entry.
    const bool duplicate = std::any_of(out.begin(), out.end(), [&](const OfferedKey& earlier) {
      return earlier.key.same_key(candidate.key);
    });
    if (!duplicate)
      out.push_back(std::move(candidate));
  }
  return out;
}

}  // namespace qm::ssh
