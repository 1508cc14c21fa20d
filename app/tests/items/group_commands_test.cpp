// The group commands through the headless dispatcher on a real vault: names and their checks,
// the reuse of a group by name, the order of a kind, renaming with its clash test, deleting, and
// the items that point at a group.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unlocked_vault_fixture.h"

namespace qm::app {
namespace {

using nlohmann::json;

// Creates, lists, renames and deletes groups through the commands, and checks the items, the trash
// and the announced events after each step. `make` returns the id that the other commands take,
// while `list` and `names` read a kind back in the order the command gives. Reading the event
// names empties the list, so tests read it once before the step whose events they check.
class GroupCommandsTest : public testbed::UnlockedVaultTest {
 protected:
  std::string make(std::string_view kind, std::string_view name) {
    return ok("group_create", {{"kind", kind}, {"name", name}}).get<std::string>();
  }
  json list(std::string_view kind) { return ok("group_list", {{"kind", kind}}); }
  std::vector<std::string> names(std::string_view kind) {
    std::vector<std::string> out;
    for (const json& g : list(kind))
      out.push_back(g["name"].get<std::string>());
    return out;
  }
};

using testbed::kItemsChanged;

TEST_F(GroupCommandsTest, ANameIsTrimmedAndFindsItsGroupAgain) {
  // Spaces and the tab around the name are removed before it is stored, as the listing below
  // shows.
  const std::string work = make("api_key", "  Work \t");
  EXPECT_EQ(bed_.event_names(), kItemsChanged);
  EXPECT_EQ(list("api_key"), (json{{{"id", work}, {"name", "Work"}}}));
  EXPECT_EQ(ok("get_item", {{"id", work}})["data"], (json{{"kind", "api_key"}, {"name", "Work"}}));

  // Finding the name again returns the existing id instead of making a second group, so creating
  // twice is harmless to callers.
  EXPECT_EQ(make("api_key", "work"), work) << "the same name whatever its case";
  EXPECT_EQ(bed_.event_names(), kItemsChanged) << "announced also when nothing was written";
  EXPECT_EQ(list("api_key").size(), 1u);

  const std::string repo_work = make("repo", "Work");
  EXPECT_NE(repo_work, work) << "each kind has its own names";
  EXPECT_EQ(list("repo"), (json{{{"id", repo_work}, {"name", "Work"}}}));
  EXPECT_TRUE(list("ssh_key").empty());
}

TEST_F(GroupCommandsTest, NamesAreCheckedBeforeTheVault) {
  const std::string chars64(64, 'a');
  // Each of these characters takes 3 bytes in UTF-8, so 64 of them are 192 bytes. Accepting them
  // shows that the limit counts characters, not bytes.
  std::string han64;
  for (int i = 0; i < 64; ++i)
    han64 += "组";
  struct Case {
    std::string name;
    std::optional<std::string> refusal;
  };
  // Trimming comes before both checks: a name of blanks, the ideographic space U+3000 included,
  // counts as empty, and 64 characters with 4 spaces around them still fit. One character more,
  // 65, is refused.
  const Case cases[] = {
      {"", "分组名不能为空"},
      {" \t\u3000 ", "分组名不能为空"},
      {chars64, std::nullopt},
      {han64, std::nullopt},
      {chars64 + "b", "分组名不能超过 64 个字"},
      {han64 + "组", "分组名不能超过 64 个字"},
      {"  " + han64 + "  ", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const json created = call("group_create", {{"kind", "ssh_key"}, {"name", c.name}});
    if (c.refusal)
      EXPECT_EQ(created, err(ErrorCode::kBadRequest, *c.refusal));
    else
      EXPECT_TRUE(created.contains("ok")) << created.dump();
  }
  const std::string id = make("ssh_key", "keys");
  bed_.event_names();
  for (const Case& c : cases) {
    // The accepted names already belong to groups of this kind made in the loop above, so renaming
    // to them would test the clash and not the name check.
    if (!c.refusal)
      continue;
    SCOPED_TRACE(c.name);
    EXPECT_EQ(call("group_rename", {{"id", id}, {"name", c.name}}),
              err(ErrorCode::kBadRequest, *c.refusal));
  }
  EXPECT_TRUE(bed_.event_names().empty()) << "refusals announce nothing";
  EXPECT_TRUE(call("group_create", {{"kind", "note"}, {"name", "x"}}).contains("err"))
      << "the kind reader accepts the three kinds only";
}

TEST_F(GroupCommandsTest, AKindIsListedByLowerCasedName) {
  // Created out of order, with one capital: plain byte order would put "Banana" before "apple".
  for (const char* name : {"cherry", "Banana", "apple"})
    make("repo", name);
  EXPECT_EQ(names("repo"), (std::vector<std::string>{"apple", "Banana", "cherry"}));
}

TEST_F(GroupCommandsTest, RenamingKeepsTheIdAndRefusesANameOfTheSameKind) {
  const std::string work = make("api_key", "Work");
  const std::string home = make("api_key", "Home");
  make("repo", "Repos");
  bed_.event_names();

  EXPECT_EQ(ok("group_rename", {{"id", work}, {"name", " WORK "}}), nullptr)
      << "its own name in another case is no clash";
  EXPECT_EQ(bed_.event_names(), kItemsChanged);
  // The clash test ignores case as well: "home" meets the stored "Home", and the message quotes
  // the name as it was typed.
  EXPECT_EQ(call("group_rename", {{"id", work}, {"name", "home"}}),
            err(ErrorCode::kConflict, "已有名为「home」的分组"));
  EXPECT_EQ(ok("group_rename", {{"id", work}, {"name", "repos"}}), nullptr)
      << "a name of another kind is free";
  // The order follows the new name: "repos" now sorts after "Home".
  EXPECT_EQ(list("api_key"),
            (json{{{"id", home}, {"name", "Home"}}, {{"id", work}, {"name", "repos"}}}));
  EXPECT_EQ(ok("get_item", {{"id", work}})["data"]["name"], "repos");
}

TEST_F(GroupCommandsTest, RenamingKeepsOtherMembersAndWorksInTheTrash) {
  // Made through the general item command so that it can carry `clone_dir`, a member the group
  // commands do not set. The rename must change the name and keep the rest.
  const std::string id = create("group", {{"name", "Old"}, {"kind", "repo"}, {"clone_dir", "x"}});
  ok("delete_item", {{"id", id}});
  EXPECT_EQ(ok("group_rename", {{"id", id}, {"name", "New"}}), nullptr);
  const json view = ok("get_item", {{"id", id}});
  EXPECT_EQ(view["data"], (json{{"clone_dir", "x"}, {"kind", "repo"}, {"name", "New"}}));
  EXPECT_EQ(ok("list_trash")[0]["title"], "New") << "still in the trash";
}

TEST_F(GroupCommandsTest, OnlyGroupsCanBeRenamedOrDeleted) {
  const std::string key = create("api_key", {{"name", "k"}, {"key", "sk-proj-0123456789abcdef"}});
  const std::string kindless = create("note", {{"title", "n"}});
  bed_.event_names();
  struct Case {
    const char* why;
    std::string id;
    json rename;
    json remove;
  };
  const json gone = err(ErrorCode::kNotFound, "条目不存在");
  // Rename and delete refuse with the same code but different texts: rename speaks of a group,
  // delete of an item. An item of another type is answered just like an id that does not exist.
  const Case cases[] = {
      {"an API key", key, err(ErrorCode::kNotFound, "分组不存在"), gone},
      {"a note", kindless, err(ErrorCode::kNotFound, "分组不存在"), gone},
      {"no item", "0190f5e4-0000-7000-8000-000000000000", err(ErrorCode::kNotFound, "分组不存在"),
       gone},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(call("group_rename", {{"id", c.id}, {"name", "g"}}), c.rename);
    EXPECT_EQ(call("group_delete", {{"id", c.id}}), c.remove);
  }
  EXPECT_TRUE(bed_.event_names().empty());
  // The refused deletes moved neither the key nor the note to the trash.
  EXPECT_TRUE(ok("list_trash").empty());
}

TEST_F(GroupCommandsTest, ADeletedGroupLeavesItsMembersPointingAtIt) {
  const std::string work = make("api_key", "Work");
  const std::string key =
      create("api_key", {{"name", "k"}, {"key", "sk-proj-0123456789abcdef"}, {"group_id", work}});
  bed_.event_names();
  EXPECT_EQ(ok("group_delete", {{"id", work}}), nullptr);
  EXPECT_EQ(bed_.event_names(), kItemsChanged);
  EXPECT_TRUE(list("api_key").empty());
  // Deleting a group does not rewrite its members: the key keeps the old id, so readers must
  // expect a `group_id` whose group is no longer listed.
  EXPECT_EQ(ok("get_item", {{"id", key}})["data"]["group_id"], work);
  EXPECT_EQ(ok("group_delete", {{"id", work}}), nullptr) << "a group in the trash again";

  const std::string again = make("api_key", "Work");
  // The search by name passes over the trash, so a new group is made and the old one stays there,
  // as the count below confirms.
  EXPECT_NE(again, work) << "the name's id is held by the group in the trash";
  EXPECT_EQ(ok("list_trash").size(), 1u);
}

TEST_F(GroupCommandsTest, ALockedVaultRefusesEveryCommand) {
  // Made before locking, so that rename and delete get an existing id and the refusal can come
  // only from the lock.
  const std::string id = make("repo", "r");
  lock();
  // Drops the events of the creation and the locking, so the final check covers the four refused
  // commands alone.
  bed_.event_names();
  const json locked = err(ErrorCode::kLocked, "保险库已锁定");
  EXPECT_EQ(call("group_list", {{"kind", "repo"}}), locked);
  EXPECT_EQ(call("group_create", {{"kind", "repo"}, {"name", "s"}}), locked);
  EXPECT_EQ(call("group_rename", {{"id", id}, {"name", "s"}}), locked);
  EXPECT_EQ(call("group_delete", {{"id", id}}), locked);
  EXPECT_TRUE(bed_.event_names().empty());
}

}  // namespace
}  // namespace qm::app
