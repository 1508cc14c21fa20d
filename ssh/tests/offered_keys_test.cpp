// The offered-key list: filter by the selected key group, order by group then lower-cased name,
// and drop later copies of one key.
#include "qm/ssh/offered_keys.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "qm/ssh/private_key.h"

namespace qm::ssh {
namespace {

std::string new_key_line() {
  return std::move(generate_ed25519("")).value().public_key().to_line();
}

struct Item {
  std::string id;
  std::string title;
  std::optional<std::string> group;
  nlohmann::json body;
};

std::vector<std::string> ids_of(const std::vector<OfferedKey>& keys) {
  std::vector<std::string> out;
  for (const auto& k : keys)
    out.push_back(k.id + (k.from_group ? "*" : ""));
  return out;
}

const std::vector<GroupView> kGroups = {{"gA", "A"}, {"gB", "B"}};

std::vector<OfferedKey> records(const std::vector<Item>& items) {
  std::vector<OfferedKey> out;
  for (const auto& i : items) {
    if (auto r = ssh_key_record(i.id, i.title, i.group, i.body, kGroups))
      out.push_back(*r);
  }
  return out;
}

TEST(OfferedKeys, FollowTheSelectedGroupAndItsOrder) {
  const std::string shared = new_key_line();
  const std::vector<Item> items = {
      {"beta", "beta", std::nullopt, {{"public_key", new_key_line()}}},
      {"Alpha", "Alpha", std::nullopt, {{"public_key", new_key_line()}}},
      {"alpha", "alpha", std::nullopt, {{"public_key", new_key_line()}}},
      {"a1", "zed", "gA", {{"public_key", new_key_line()}}},
      {"a2", "Yak", "gA", {{"public_key", new_key_line()}}},
      {"b1", "b key", "gB", {{"public_key", new_key_line()}}},
      {"off", "aaa", std::nullopt, {{"public_key", new_key_line()}, {"agent_enabled", false}}},
      {"orphan", "orphan", "gone", {{"public_key", new_key_line()}}},
      {"copy_common", "copy", std::nullopt, {{"public_key", shared}}},
      {"copy_group", "zzz copy", "gA", {{"public_key", shared + " other comment"}}},
      {"garbled", "g", std::nullopt, {{"public_key", "ssh-ed25519 AAAA!!"}}},
      {"empty", "e", std::nullopt, nlohmann::json::object()},
  };
  struct Case {
    const char* name;
    std::optional<std::string> selection;
    std::vector<std::string> expected;
  };
  const Case kCases[] = {
      {"no_group_only_common", std::nullopt, {"Alpha", "alpha", "beta", "copy_common", "orphan"}},
      {"group_a_first", "gA", {"a2*", "a1*", "copy_group*", "Alpha", "alpha", "beta", "orphan"}},
      {"deleted_group_acts_as_none", "gone", {"Alpha", "alpha", "beta", "copy_common", "orphan"}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto group = selected_key_group(c.selection, kGroups);
    EXPECT_EQ(
        ids_of(ssh_key_list_sort(records(items), group ? std::optional(group->id) : std::nullopt)),
        c.expected);
  }
}

TEST(OfferedKeys, RecordReadsFlagsAndFingerprintAsStored) {
  const std::string line = new_key_line();
  auto r = ssh_key_record("i", "t", "gB",
                          {{"public_key", line},
                           {"fingerprint", "SHA256:x"},
                           {"require_confirm", false},
                           {"agent_enabled", "yes"}},
                          kGroups);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->fingerprint, "SHA256:x");
  EXPECT_EQ(r->public_key, line);
  EXPECT_FALSE(r->confirm);
  EXPECT_TRUE(r->agent_enabled);  // not a boolean: counts as true
  EXPECT_EQ(r->group_id, "gB");
  auto no_fp =
      ssh_key_record("i", "t", std::nullopt, {{"public_key", line}, {"fingerprint", 3}}, kGroups);
  ASSERT_TRUE(no_fp);
  EXPECT_EQ(no_fp->fingerprint, "");
}

}  // namespace
}  // namespace qm::ssh
