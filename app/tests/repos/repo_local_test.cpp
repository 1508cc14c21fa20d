// This device's clone settings (repo_set_local, repo_group_set_dir), the folder dialog, and
// repo_open starting recording stand-ins of the terminal, VS Code and the file manager found on
// PATH through the real spawner.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "qm/platform/spawner.h"
#include "repo_test_bed.h"

namespace qm::app::testbed {
namespace {

// The answer of a command that succeeded with null.
json answered_null() {
  return json::parse(R"({"ok":null})");
}

class RepoLocalTest : public RepoTest {
 protected:
  json set_local(const std::string& id, const json& values) {
    json args = values;
    args["id"] = id;
    return call("repo_set_local", args);
  }
  // Asks repo_list again on each call, so the row reflects the last command. An id that is not
  // listed gives a null value and no failure here; the comparison that follows has to catch it.
  json row(const std::string& id) {
    const json rows = ok("repo_list")["repos"];
    for (const json& r : rows)
      if (r["id"] == id)
        return r;
    return {};
  }

  // Lives in this base class so that it is constructed before the members of RepoOpenTest, whose
  // bin_ and records_ paths are built from it.
  TempDir tmp_;
};

TEST_F(RepoLocalTest, EachGivenValueIsWrittenAndAnnounced) {
  const std::string id = repo("r", "https://e.com/r");
  const fs::path home = gitops::testing::test_home();
  const std::vector<std::string> once = {"repos-changed"};
  const std::vector<std::string> twice = {"repos-changed", "repos-changed"};
  using Value = std::optional<std::string>;
  // The steps run in order on one item, so the expected values carry over: "auto pull on" gives no
  // folder yet still expects the one stored two steps earlier. The two steps that give hidden
  // expect two events, the others one.
  const struct {
    const char* what;
    json values;
    Value local_path, auto_pull, hidden;
    std::vector<std::string> events;
  } steps[] = {
      {"only the id", json::object(), std::nullopt, std::nullopt, std::nullopt, once},
      {"a folder under ~",
       {{"localPath", " ~/code/r "}},
       (home / "code/r").string(),
       std::nullopt,
       std::nullopt,
       once},
      {"null leaves it",
       {{"localPath", nullptr}, {"autoPull", false}},
       (home / "code/r").string(),
       "0",
       std::nullopt,
       once},
      {"auto pull on", {{"autoPull", true}}, (home / "code/r").string(), "1", std::nullopt, once},
      {"hidden", {{"hidden", true}}, (home / "code/r").string(), "1", "1", twice},
      {"blank clears",
       {{"localPath", "  "}, {"hidden", false}},
       std::nullopt,
       "1",
       std::nullopt,
       twice},
  };
  // Creating the item may itself have sent events; reading them here drains the queue, so that the
  // first step counts its own alone.
  events();
  for (const auto& s : steps) {
    EXPECT_EQ(set_local(id, s.values), answered_null()) << s.what;
    EXPECT_EQ(local_value(id, "local_path"), s.local_path) << s.what;
    // The two flags are stored differently: auto pull off is kept as the text "0", while hidden
    // off removes the value, as the last step expects by going from "1" to none.
    EXPECT_EQ(local_value(id, "auto_pull"), s.auto_pull) << s.what;
    EXPECT_EQ(local_value(id, "hidden"), s.hidden) << s.what;
    EXPECT_EQ(event_names(), s.events) << s.what;
  }
  EXPECT_EQ(row(id)["auto_pull"], true);
  EXPECT_EQ(row(id)["hidden"], false);
}

TEST_F(RepoLocalTest, RefusalsWriteAndAnnounceNothing) {
  const std::string id = repo("r", "https://e.com/r");
  local(id, "local_path", "/srv/r");
  events();
  // The valid autoPull next to the relative path matters: the call is refused as a whole, so
  // auto_pull must still be absent below.
  EXPECT_EQ(set_local(id, {{"localPath", "code/r"}, {"autoPull", false}}),
            err(ErrorCode::kBadRequest, "本地路径必须是绝对路径"));
  // A tilde stands for the home folder when it is alone or followed by a separator. In "~code" it
  // is neither, so the path stays relative and is refused.
  EXPECT_EQ(set_local(id, {{"localPath", "~code"}}),
            err(ErrorCode::kBadRequest, "本地路径必须是绝对路径"));
  EXPECT_EQ(set_local("no-such-item", {{"autoPull", false}})["err"]["code"], "not_found");
  EXPECT_EQ(local_value(id, "local_path"), "/srv/r");
  EXPECT_EQ(local_value(id, "auto_pull"), std::nullopt);
  EXPECT_TRUE(event_names().empty());
}

TEST_F(RepoLocalTest, ANewFolderDropsTheOldReadingAndWakesTheSecretFiles) {
  const auto remote = make_remote(tmp_.path(), "remote");
  const fs::path clone = tmp_ / "clone";
  git({}, {"clone", "-q", remote.url(), clone.string()});
  const std::string id = repo("r", remote.url());
  EXPECT_EQ(set_local(id, {{"localPath", (tmp_ / "gone").string()}}), answered_null());
  EXPECT_EQ(row(id)["state"], "missing");
  // Empties the recorded signals, with any wake from the first change, so that the check below
  // rests on the second change alone.
  bed_.signals().take();

  EXPECT_EQ(set_local(id, {{"localPath", clone.string()}}), answered_null());
  // Nothing waits between the command and this list, so the row must already describe the new
  // folder. A reading kept from the old one would still say "missing" and have no branch.
  const json moved = row(id);
  EXPECT_EQ(moved["state"], "ok") << moved.dump();
  EXPECT_EQ(moved["status"]["branch"], "main");
  const auto calls = bed_.signals().take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "secrets_wake"), calls.end());

  EXPECT_EQ(set_local(id, {{"autoPull", false}}), answered_null());
  const auto later = bed_.signals().take();
  EXPECT_EQ(std::find(later.begin(), later.end(), "secrets_wake"), later.end())
      << "only a changed folder concerns the secret files";
}

TEST_F(RepoLocalTest, GroupCloneFolders) {
  const std::string group =
      ok("group_create", {{"kind", "repo"}, {"name", "Work"}}).get<std::string>();
  const std::string keys =
      ok("group_create", {{"kind", "api_key"}, {"name", "Keys"}}).get<std::string>();
  const auto dir_of = [&] { return ok("repo_list")["groups"][0]["dir"]; };
  events();
  EXPECT_EQ(call("repo_group_set_dir", {{"id", group}, {"dir", "~/work"}}), answered_null());
  EXPECT_EQ(dir_of(), (gitops::testing::test_home() / "work").string());
  EXPECT_EQ(event_names(), std::vector<std::string>{"repos-changed"});
  EXPECT_EQ(call("repo_group_set_dir", {{"id", group}, {"dir", "work"}}),
            err(ErrorCode::kBadRequest, "目录必须是绝对路径"));
  EXPECT_EQ(call("repo_group_set_dir", {{"id", keys}, {"dir", "/k"}})["err"]["code"], "not_found")
      << "only repository groups have clone folders";
  EXPECT_EQ(call("repo_group_set_dir", {{"id", group}, {"dir", " "}}), answered_null());
  EXPECT_EQ(dir_of(), nullptr);
  // Sets a folder again so that null has something to clear. Null clears here, unlike in
  // repo_set_local, where it leaves localPath as it was.
  EXPECT_EQ(call("repo_group_set_dir", {{"id", group}, {"dir", "/a"}}), answered_null());
  EXPECT_EQ(call("repo_group_set_dir", {{"id", group}, {"dir", nullptr}}), answered_null());
  EXPECT_EQ(dir_of(), nullptr);
}

TEST_F(RepoLocalTest, TheFolderDialogStartsOnlyAtAnExistingFolder) {
  qm::test::write_file(tmp_ / "file", "x");
  // An absent title takes the default, while an empty one is passed on as given. A start that is a
  // file or does not exist is dropped without an error, and the dialog still opens.
  const struct {
    json args;
    std::string title;
    std::optional<fs::path> start;
  } cases[] = {
      {json::object(), "选择文件夹", std::nullopt},
      {{{"title", ""}, {"start", tmp_.path().string()}}, "", tmp_.path()},
      {{{"title", "克隆到"}, {"start", (tmp_ / "file").string()}}, "克隆到", std::nullopt},
      {{{"start", (tmp_ / "missing").string()}}, "选择文件夹", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(call("repo_pick_folder", c.args), answered_null()) << "cancelled";
  const auto asked = dialogs_.asked();
  ASSERT_EQ(asked.size(), std::size(cases));
  for (std::size_t i = 0; i < asked.size(); ++i) {
    EXPECT_EQ(asked[i].kind, framework::DialogKind::kPickFolder);
    EXPECT_EQ(asked[i].title, cases[i].title) << i;
    EXPECT_EQ(asked[i].start_folder, cases[i].start) << i;
    ASSERT_EQ(asked[i].parents.size(), 1u);
    EXPECT_EQ(asked[i].parents[0].label, "main");
  }
  dialogs_.answer_next({{tmp_ / "chosen"}});
  EXPECT_EQ(call("repo_pick_folder", json::object()), (json{{"ok", (tmp_ / "chosen").string()}}));
}

// Stand-ins of the three tools on PATH, each writing its arguments, working folder and parent
// process into a file of its own name.
class RepoOpenTest : public RepoLocalTest {
 protected:
  RepoOpenTest() {
    fs::create_directories(bin_);
    for (const char* tool : {"x-terminal-emulator", "code", "gio"}) {
      const fs::path script = bin_ / tool;
      // The record is written under a temporary name and then renamed in the same folder, so
      // record_of can take the file's existence as proof that it is complete. Printing one
      // argument per line makes a split argument show up as an extra line.
      qm::test::write_file(script,
                           "#!/bin/sh\n"
                           "out='" +
                               (records_ / tool).string() +
                               "'\n"
                               "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done;"
                               " printf 'cwd=%s\\nppid=%s\\n' \"$PWD\" \"$PPID\"; }"
                               " > \"$out.tmp\" && mv \"$out.tmp\" \"$out\"\n");
      fs::permissions(script, fs::perms::owner_all);
    }
    fs::create_directories(records_);
    const char* path = std::getenv("PATH");
    old_path_ = path ? path : "";
    ::setenv("PATH", (bin_.string() + ":" + old_path_).c_str(), 1);
    bed_.backend().states().manage<platform::Spawner>(spawner_);
  }
  ~RepoOpenTest() override { ::setenv("PATH", old_path_.c_str(), 1); }

  // The record the tool wrote, once it has written it.
  std::vector<std::string> record_of(const char* tool) {
    const fs::path file = records_ / tool;
    // The tool runs as a process of its own and may write after repo_open has answered, so the
    // test waits for the file to appear.
    while (!fs::exists(file))
      std::this_thread::yield();
    std::vector<std::string> lines;
    std::istringstream in(qm::test::read_file(file));
    for (std::string line; std::getline(in, line);)
      lines.push_back(line);
    return lines;
  }

  fs::path bin_ = tmp_ / "bin";
  fs::path records_ = tmp_ / "records";
  std::string old_path_;
  platform::GlibSpawner spawner_;
};

TEST_F(RepoOpenTest, TheClonesFolderReachesEachToolUnsplitAndDetached) {
  // The space, the semicolon, the command substitution and the ampersand would change the command
  // if a shell read the path unquoted, so the equality below shows that it travelled as a plain
  // argument.
  const fs::path folder = tmp_ / "my clone; $(x) & y";
  fs::create_directories(folder);
  const std::string id = repo("r", "https://e.com/r");
  local(id, "local_path", folder.string());
  const std::string parent = "ppid=" + std::to_string(::getpid());
  const struct {
    const char* target;
    const char* tool;
    std::vector<std::string> args;
  } cases[] = {
      {"terminal", "x-terminal-emulator", {}},
      {"editor", "code", {folder.string()}},
      {"folder", "gio", {"open", folder.string()}},
  };
  for (const auto& c : cases) {
    const int hidden = bed_.backend().shell().panel_hidden();
    EXPECT_EQ(call("repo_open", {{"id", id}, {"target", c.target}}), answered_null()) << c.target;
    EXPECT_EQ(bed_.backend().shell().panel_hidden(), hidden + 1) << c.target;
    std::vector<std::string> lines = record_of(c.tool);
    // The script's last two lines are the working folder and the parent process, so two must be
    // there before they are popped. What is left must be the arguments alone: for the file
    // manager, "open" and the path as two lines.
    ASSERT_GE(lines.size(), 2u) << c.target;
    EXPECT_NE(lines.back(), parent) << c.target << ": the tool is no child of the program";
    lines.pop_back();
    const std::string cwd = lines.back();
    lines.pop_back();
    EXPECT_EQ(lines, c.args) << c.target;
    if (c.args.empty()) {
      EXPECT_EQ(cwd, "cwd=" + folder.string()) << "the terminal starts in the folder";
    }
  }
}

TEST_F(RepoOpenTest, AClonesAbsenceIsSaidBeforeAnythingStarts) {
  const std::string elsewhere = repo("elsewhere", "https://e.com/a");
  const std::string gone = repo("gone", "https://e.com/b");
  local(gone, "local_path", (tmp_ / "deleted").string());
  EXPECT_EQ(call("repo_open", {{"id", elsewhere}, {"target", "folder"}}),
            err(ErrorCode::kNotCloned, "本机还没有 clone 这个仓库"));
  EXPECT_EQ(call("repo_open", {{"id", gone}, {"target", "editor"}}),
            err(ErrorCode::kMissing, "本地路径不存在：" + (tmp_ / "deleted").string()));
  EXPECT_EQ(call("repo_open", {{"id", gone}, {"target", "browser"}})["err"].is_null(), false);
  EXPECT_TRUE(fs::is_empty(records_));
  // Starting a tool hides the panel, as the test above counts, so three refused calls must leave
  // the count at zero.
  EXPECT_EQ(bed_.backend().shell().panel_hidden(), 0);
}

}  // namespace
}  // namespace qm::app::testbed
