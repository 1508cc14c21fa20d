// repo_import: rows that create, link or are skipped by their remote's identity, groups by id or
// by name, the bodies stored, the refusals that write nothing, and the refresh of linked clones
// over real git.
#include <gtest/gtest.h>

#include <algorithm>

#include "repo_test_bed.h"

namespace qm::app::testbed {
namespace {

// Imports lists of repository rows and checks the counts, the stored bodies, the device-local
// folders and the events that follow. The tests first store repositories or groups, then send rows
// whose remote decides whether they create, link or are skipped. Results are read back through
// separate commands, so the checks see what was stored and not merely what the import reported.
// Rows of one call affect each other in order, and a list with one malformed row must leave the
// item count unchanged.
class RepoImportTest : public RepoTest {
 protected:
  // Returns the whole answer with its "ok" or "err" wrapper, so the same helper serves accepted
  // and refused imports.
  json import(const json& entries) { return call("repo_import", {{"entries", entries}}); }
  // Every repository as (name -> item view), with this device's local path beside it.
  json repo_named(const std::string& name) {
    // Returns the first row with that name, or a null value when there is none, which is how a
    // test shows that no repository was made.
    const json rows = ok("repo_list")["repos"];
    for (const json& r : rows)
      if (r["name"] == name)
        return r;
    return {};
  }
  // The list row supplies just the id; the body is fetched separately, so comparing it also
  // catches members that should have been left out.
  json body_of(const json& row) { return ok("get_item", {{"id", row["id"]}})["data"]; }
  std::size_t item_count() { return ok("list_items", json::object()).size(); }
  static bool has(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  }
};

TEST_F(RepoImportTest, EachRowCreatesLinksOrIsSkippedByItsRemote) {
  const std::string tools =
      ok("group_create", {{"kind", "repo"}, {"name", "Tools"}}).get<std::string>();
  const std::string app = repo("app", "git@github.com:Team/App.git");
  const std::string lib = repo("lib", "https://github.com/team/lib");
  local(lib, "local_path", "/srv/lib");
  const fs::path home = gitops::testing::test_home();
  // Takes the events of the setup above, so that event_names() after the import reports what the
  // import itself sent.
  events();

  const json entries = json::array({
      // The HTTPS form of a stored SSH remote, other case, trailing "/": links the folder.
      {{"name", "App"}, {"url", "https://github.com/team/app/"}, {"local_path", " /srv/app "}},
      // The same remote again, now linked: skipped.
      {{"name", "App again"}, {"url", "git@github.com:team/app"}, {"local_path", "/srv/app2"}},
      // A remote already cloned here, even with another folder: skipped.
      {{"name", "lib"}, {"url", "https://GitHub.com/team/lib.git"}, {"local_path", "/srv/lib2"}},
      {{"name", "  "}, {"url", "https://e.com/blank-name"}},
      {{"name", "no url"}, {"url", ""}},
      // A group name joins the group of another letter case; empty tags and blank notes are
      // left out of the body; unknown members are ignored.
      {{"name", "new1"},
       {"url", "https://gitlab.com/a/new1.git"},
       {"group", "tools"},
       {"tags", json::array()},
       {"description", "  "},
       {"private", true}},
      // The nine-value form; a given group id wins over the name and is not checked.
      {"new2", "https://gitlab.com/a/new2.git", " gid-explicit ", "Other", "main", " desc ",
       json::array({"t"}), "key1", nullptr},
      {{"name", "new3"}, {"url", "https://gitlab.com/a/new3"}, {"local_path", "~/code/new3"}},
      // Created earlier in this call with a folder: skipped.
      {{"name", "new3 again"}, {"url", "https://gitlab.com/a/NEW3.git"}, {"local_path", "/x"}},
      // Created earlier without a folder: the later row links it.
      {{"name", "new4"}, {"url", "https://e.com/new4"}},
      {{"name", "new4 clone"}, {"url", "https://e.com/new4.git"}, {"local_path", "/srv/new4"}},
  });
  // The eleven rows add up as follows: new1, new2, new3 and new4 are created; App and "new4 clone"
  // link a folder; "App again", lib, the blank name, the empty url and "new3 again" are skipped.
  EXPECT_EQ(import(entries), (json{{"ok", {{"created", 4}, {"linked", 2}, {"skipped", 5}}}}));
  const std::vector<std::string> names = event_names();
  EXPECT_TRUE(has(names, "items-changed"));
  EXPECT_EQ(names.back(), "repos-changed");

  // The folder was given with spaces around it and is stored trimmed.
  EXPECT_EQ(local_value(app, "local_path"), "/srv/app");
  // The skipped row offered /srv/lib2; the folder recorded earlier stays.
  EXPECT_EQ(local_value(lib, "local_path"), "/srv/lib");
  EXPECT_EQ(repo_named("app")["url"], "git@github.com:Team/App.git") << "an import edits nothing";

  const json new1 = repo_named("new1");
  // The group name "tools" has become the id of the existing "Tools", and the empty tags, blank
  // description and unknown "private" member leave no trace.
  EXPECT_EQ(
      body_of(new1),
      (json{{"name", "new1"}, {"url", "https://gitlab.com/a/new1.git"}, {"group_id", tools}}));
  EXPECT_EQ(new1["local_path"], nullptr);
  // Traces the nine positions: the group id is trimmed and kept although no such group exists,
  // "Other" is dropped, the description is stored as "notes", and the final null means no local
  // folder.
  EXPECT_EQ(body_of(repo_named("new2")), (json{{"name", "new2"},
                                               {"url", "https://gitlab.com/a/new2.git"},
                                               {"group_id", "gid-explicit"},
                                               {"default_branch", "main"},
                                               {"notes", "desc"},
                                               {"auth_ref", "key1"},
                                               {"tags", {"t"}}}));
  // A leading "~/" is replaced by the home folder, so what is stored is an absolute path.
  EXPECT_EQ(repo_named("new3")["local_path"], (home / "code" / "new3").string());
  EXPECT_EQ(repo_named("new4")["local_path"], "/srv/new4");
  EXPECT_EQ(repo_named("new4 clone"), json()) << "the linking row made no repository";
  const json groups = ok("group_list", {{"kind", "repo"}});
  // Still one group: "tools" joined it, and "Other" made none because its row also carried a group
  // id.
  ASSERT_EQ(groups.size(), 1u) << groups.dump();
  EXPECT_EQ(groups[0]["id"], tools);
}

TEST_F(RepoImportTest, RefusedEntriesWriteNothing) {
  repo("kept", "https://e.com/kept");
  // Counted after "kept" is stored, so an unchanged count means that the refused import added
  // nothing.
  const std::size_t before = item_count();
  // Placed ahead of the bad row in the list cases. If rows were written as they are read, this one
  // would already be stored when the next is refused, and the count would rise.
  const json valid = {{"name", "a"}, {"url", "https://e.com/a"}};
  // message_part is searched for in the dumped error, so a case can name a fragment without fixing
  // the full wording.
  const struct {
    const char* what;
    json entries;
    std::string message_part;
  } cases[] = {
      {"relative folder",
       {valid, {{"name", "b"}, {"url", "https://e.com/b"}, {"local_path", "b"}}},
       "本地路径必须是绝对路径"},
      {"~ followed by a letter",
       {valid, {{"name", "b"}, {"url", "u"}, {"local_path", "~b/c"}}},
       "本地路径必须是绝对路径"},
      {"eight values",
       {valid, {"b", "u", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
       "invalid args"},
      {"no name", {valid, {{"url", "https://e.com/b"}}}, "name"},
      {"a number for a text", {valid, {{"name", "b"}, {"url", "u"}, {"group", 3}}}, "invalid args"},
      {"a tag that is no text",
       {valid, {{"name", "b"}, {"url", "u"}, {"tags", {1}}}},
       "invalid args"},
      {"an object for the list", json::object(), "a sequence"},
  };
  for (const auto& c : cases) {
    const json answer = import(c.entries);
    ASSERT_TRUE(answer.contains("err")) << c.what << ": " << answer.dump();
    // The JSON dump leaves non-ASCII text unescaped by default, so the Chinese fragments can be
    // found in it directly.
    EXPECT_NE(answer["err"].dump().find(c.message_part), std::string::npos)
        << c.what << ": " << answer.dump();
    EXPECT_EQ(item_count(), before) << c.what;
  }
}

TEST_F(RepoImportTest, TheNineValueFormReadsAsTheObject) {
  const json object = {{"name", "object"},           {"url", "https://e.com/object.git"},
                       {"group_id", "gid"},          {"group", "G"},
                       {"default_branch", "dev"},    {"description", "about"},
                       {"tags", {"a", "b"}},         {"auth_ref", "key"},
                       {"local_path", "/srv/object"}};
  // The position alone gives each value its meaning: name, url, group id, group name, default
  // branch, description, tags, key reference, local folder.
  const json list = {"list",  "https://e.com/list.git", "gid", "G",        "dev",
                     "about", json::array({"a", "b"}),  "key", "/srv/list"};
  EXPECT_EQ(import(json::array({object, list})),
            (json{{"ok", {{"created", 2}, {"linked", 0}, {"skipped", 0}}}}));
  json from_object = body_of(repo_named("object"));
  json from_list = body_of(repo_named("list"));
  EXPECT_EQ(from_object["notes"], "about");
  // Name and url differ on purpose, since equal remotes would make the second row a duplicate;
  // with them removed, the two bodies must be identical.
  for (json* body : {&from_object, &from_list}) {
    body->erase("name");
    body->erase("url");
  }
  EXPECT_EQ(from_list, from_object);
  // The folder is checked through the list view because it is kept per device, outside the body
  // compared above.
  EXPECT_EQ(repo_named("object")["local_path"], "/srv/object");
  EXPECT_EQ(repo_named("list")["local_path"], "/srv/list");
}

TEST_F(RepoImportTest, NothingCreatedAnnouncesNoItemChangeAndLinkedClonesAreRead) {
  events();
  EXPECT_EQ(import(json::array()), (json{{"ok", {{"created", 0}, {"linked", 0}, {"skipped", 0}}}}));
  // Even an empty import announces repos-changed, and nothing else.
  EXPECT_EQ(event_names(), std::vector<std::string>{"repos-changed"});

  TempDir tmp;
  const auto remote = make_remote(tmp.path(), "r");
  const fs::path clone = tmp / "clone";
  git({}, {"clone", "-q", remote.url(), clone.string()});
  repo("r", remote.url());
  events();
  // The first row links the stored repository to the clone. The second has the same remote with a
  // trailing slash, so it finds that repository already linked and is skipped.
  EXPECT_EQ(import(json::array({{{"name", "r"}, {"url", remote.url()}, {"local_path", clone}},
                                {{"name", "again"}, {"url", remote.url() + "/"}}})),
            (json{{"ok", {{"created", 0}, {"linked", 1}, {"skipped", 1}}}}));
  const std::vector<std::string> names = event_names();
  // Linking records a folder on this device and leaves the stored item as it was, so no item
  // change may be announced.
  EXPECT_FALSE(has(names, "items-changed"));
  EXPECT_TRUE(has(names, "repos-changed"));
  const json row = repo_named("r");
  EXPECT_EQ(row["state"], "ok") << row.dump();
  EXPECT_EQ(row["status"]["branch"], "main") << "read at once, without a refresh";
}

}  // namespace
}  // namespace qm::app::testbed
