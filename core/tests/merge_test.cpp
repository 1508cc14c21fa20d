/*
 * Merges a local and a server copy of an item against the base they both started from. A change
 * made on one side is taken; when both sides changed the same thing differently, local_newer picks
 * the winner and a conflict is reported. item_merge_fields works on whole members. For password
 * lists, password_list_merge then goes over its result and merges by entry id, and
 * repo_secret_merge_files adds a record of the losing file.
 */
#include "qm/core/vault/merge.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

using json = nlohmann::json;

TEST(ItemMergeFieldsTest, MemberTable) {
  struct Case {
    const char* name;
    // No value means that no common base is known, which is not the same as an empty object. In
    // the table, a local "b" is a plain addition against an empty base, but a conflict without
    // one, since the server might have removed it.
    std::optional<json> base;
    json local;
    json server;
    bool local_newer;
    json merged;
    bool conflicted;
  };
  // A removal counts as a change: against an edit on the other side it is a conflict, and wins if
  // its side is newer. Equal new values are no conflict. If the two sides are not both objects,
  // the newer one is taken whole, and a base that is not an object does not help to decide.
  const Case cases[] = {
      {"server_only_change", json{{"a", 1}}, {{"a", 1}}, {{"a", 2}}, true, {{"a", 2}}, false},
      {"local_removed_server_unchanged",
       json{{"a", 1}},
       json::object(),
       {{"a", 1}},
       false,
       json::object(),
       false},
      {"local_edit_server_removed_local_newer",
       json{{"a", 1}},
       {{"a", 2}},
       json::object(),
       true,
       {{"a", 2}},
       true},
      {"local_edit_server_removed_server_newer",
       json{{"a", 1}},
       {{"a", 2}},
       json::object(),
       false,
       json::object(),
       true},
      {"same_new_value", json{{"a", 1}}, {{"a", 3}}, {{"a", 3}}, false, {{"a", 3}}, false},
      {"added_locally_without_base",
       std::nullopt,
       {{"a", 1}, {"b", 1}},
       {{"a", 1}},
       false,
       {{"a", 1}},
       true},
      {"added_locally_with_base",
       json::object(),
       {{"a", 1}, {"b", 1}},
       {{"a", 1}},
       false,
       {{"a", 1}, {"b", 1}},
       false},
      {"tie_goes_to_server", json{{"a", 1}}, {{"a", 2}}, {{"a", 3}}, false, {{"a", 3}}, true},
      {"one_and_one_point_zero_differ",
       json{{"a", 1}},
       {{"a", 1}},
       {{"a", 1.0}},
       false,
       {{"a", 1.0}},
       false},
      {"different_members_changed",
       json{{"a", 1}, {"b", 1}},
       {{"a", 2}, {"b", 1}},
       {{"a", 1}, {"b", 2}},
       false,
       {{"a", 2}, {"b", 2}},
       false},
      {"array_against_object",
       std::nullopt,
       json::array({1}),
       {{"a", 1}},
       true,
       json::array({1}),
       true},
      {"base_not_an_object", json::array(), {{"a", 1}}, {{"a", 2}}, true, {{"a", 1}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The base is passed as a pointer into the optional, with null for no base.
    const MergeResult r =
        item_merge_fields(c.base ? &*c.base : nullptr, c.local, c.server, c.local_newer);
    // Texts are compared because nlohmann's equality treats 1 and 1.0 as equal, which would hide
    // the case where the server changed one into the other.
    EXPECT_EQ(r.merged.dump(), c.merged.dump());
    EXPECT_EQ(r.conflicted, c.conflicted);
  }
}

// Here a member found on one side alone is kept without a conflict even though there is no base,
// unlike in item_merge_fields. Different values for one member still conflict.
TEST(JsonMembersMergeTest, NoBaseTakesOneSidedMembers) {
  const MergeResult r = json_members_merge(nullptr, {{"a", 1}}, {{"b", 2}}, false);
  EXPECT_EQ(r.merged, (json{{"a", 1}, {"b", 2}}));
  EXPECT_FALSE(r.conflicted);
  EXPECT_TRUE(json_members_merge(nullptr, {{"a", 1}}, {{"a", 2}}, false).conflicted);
}

json entry(const char* id, const char* title) {
  return {{"id", id}, {"title", title}};
}

TEST(PasswordListMergeTest, EntriesFromBothSides) {
  const json base = {{"format", "password_list"}, {"entries", {entry("a", "A")}}};
  json local = base;
  local["entries"].push_back(entry("l", "L"));
  json server = base;
  server["entries"].push_back(entry("s", "S"));
  // Both sides changed "entries", so the member-wise merge can only take one list whole, here the
  // server's, and reports a conflict.
  MergeResult general = item_merge_fields(&base, local, server, false);
  EXPECT_TRUE(general.conflicted);  // the whole "entries" member differs
  // The second pass rewrites the entries in the merged value by id and gives its own verdict: two
  // different additions do not conflict. The common entry comes first, then the server's new one,
  // then the local one.
  const bool conflict = password_list_merge(&base, local, server, general.merged, false);
  EXPECT_FALSE(conflict);
  EXPECT_EQ(general.merged["entries"],
            json::array({entry("a", "A"), entry("s", "S"), entry("l", "L")}));
}

TEST(PasswordListMergeTest, RemovedEntryTakesItsPasswordsAlong) {
  const json base = {{"format", "password_list"},
                     {"entries", {entry("a", "A"), entry("b", "B")}},
                     {"passwords", {{"a", "pa"}, {"b", "pb"}}},
                     {"password_history", {{"a", json::array()}}}};
  json local = base;
  local["entries"] = json::array({entry("b", "B")});
  // Only "entries" changed locally, so after this step the merged value still holds the password
  // and history of the removed entry "a". The next call drops them.
  json merged = item_merge_fields(&base, local, base, true).merged;
  EXPECT_FALSE(password_list_merge(&base, local, base, merged, true));
  EXPECT_EQ(merged["entries"], json::array({entry("b", "B")}));
  EXPECT_EQ(merged["passwords"], (json{{"b", "pb"}}));
  // The history held nothing but entry "a", so the emptied member is removed altogether and not
  // left as an empty object.
  EXPECT_FALSE(merged.contains("password_history"));
}

TEST(PasswordListMergeTest, BothChangedOnePasswordKeepsTheNewer) {
  const json base = {
      {"format", "password_list"}, {"entries", {entry("a", "A")}}, {"passwords", {{"a", "old"}}}};
  json local = base;
  local["passwords"]["a"] = "mine";
  json server = base;
  server["passwords"]["a"] = "theirs";
  json merged = item_merge_fields(&base, local, server, true).merged;
  // A winner is chosen by local_newer, yet the result is still a conflict, because the server's
  // "theirs" is lost.
  EXPECT_TRUE(password_list_merge(&base, local, server, merged, true));
  EXPECT_EQ(merged["passwords"]["a"], "mine");
}

// The same list serves as base, local and server, so nothing has changed and only the handling of
// repeated ids shows: "a" keeps its first place but takes the title of its later element,
// "second".
TEST(PasswordListMergeTest, DuplicateIdsUseTheLaterElementAtTheFirstPosition) {
  const json local = {{"format", "password_list"},
                      {"entries", {entry("a", "first"), entry("b", "B"), entry("a", "second")}}};
  json merged = local;
  EXPECT_FALSE(password_list_merge(&local, local, local, merged, false));
  EXPECT_EQ(merged["entries"], json::array({entry("a", "second"), entry("b", "B")}));
}

TEST(RepoSecretMergeTest, ConflictRecordHoldsTheLosingSide) {
  const json base = {{"content", "YQ=="}, {"sha256", "x"}};
  const json server_only = {{"content", "Yg=="}, {"sha256", "y"}};
  json merged = server_only;
  // Local equals the base, so no edit is lost and no record is made, even though local_newer is
  // true.
  repo_secret_merge_files(&base, base, server_only, merged, true, 5);
  EXPECT_FALSE(merged.contains("conflict"));

  const json local = {{"content", "bA=="}, {"sha256", "l"}, {"size", 1}, {"edited_on", "me"}};
  merged = local;
  // Both sides changed the file and the server is newer, so the local side loses. Its content and
  // the members that describe it go into "conflict", and the last argument, 77, is stored there as
  // "at".
  repo_secret_merge_files(&base, local, server_only, merged, false, 77);
  EXPECT_EQ(
      merged["conflict"],
      (json{{"content", "bA=="}, {"sha256", "l"}, {"size", 1}, {"edited_on", "me"}, {"at", 77}}));
}

}  // namespace
}  // namespace qm::core
