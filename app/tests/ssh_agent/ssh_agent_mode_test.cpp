// The SSH mode switch over a real vault (what runs for each change), the agent information
// record, the one-click set-up checked by OpenSSH itself, and the key group chosen through the
// tray's feed as ssh-add then sees it.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include <nlohmann/json.hpp>

#include "answer_line.h"
#include "qm/app/hubs/agent_signals.h"
#include "qm/gitops/git_runner.h"
#include "qm/ssh/config_blocks.h"
#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "ssh_test_bed.h"
#include "test_names.h"

namespace qm::app {
namespace {

using namespace test_names;
using testbed::SshTestBed;

using testbed::ok_of;

class SshAgentMode : public ::testing::Test {
 public:
  void SetUp() override { bed_.bed().install_prepared(/*unlocked=*/true); }
  std::string generate(const std::string& name, const json& group = nullptr) {
    return ok_of(bed_.call("ssh_generate", json{{"name", name}, {"groupId", group}}.dump()))["id"];
  }
  json set_mode(const char* mode) {
    return ok_of(bed_.call("ssh_set_mode", json{{"mode", mode}}.dump()));
  }
  json info() { return ok_of(bed_.call("ssh_agent_info")); }
  // Puts the program in a mode as start-up would leave it.
  void enter(const std::string& mode) {
    ASSERT_TRUE(bed_.bed()
                    .state()
                    .with_settings([&](Settings& s) {
                      s.ssh_mode = mode == "agent"   ? SshMode::kAgent
                                   : mode == "files" ? SshMode::kFiles
                                                     : SshMode::kOff;
                      s.ssh_agent_persist = true;
                    })
                    .ok());
    if (mode == "agent") {
      bed_.ssh().agent().start();
      ASSERT_TRUE(bed_.ssh().agent().wait_started().running);
    }
    if (mode == "files")
      bed_.key_files().sync();
  }
  SshTestBed bed_;
};

TEST_F(SshAgentMode, EachChangeStartsStopsAndCleansUp) {
  generate("key");
  struct Case {
    const char* from;
    const char* to;
    bool running;       // the agent serves after the change
    bool files_before;  // the key files exist before (and go when files is left)
  };
  const Case kCases[] = {
      {"files", "agent", true, true},   {"off", "agent", true, false},
      {"agent", "files", false, false}, {"off", "files", false, false},
      {"agent", "off", false, false},   {"files", "off", false, true},
  };
  const fs::path key_file = bed_.ssh_folder() / "id_ed25519";
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
    bed_.ssh().agent().stop();
    enter(c.from);
    EXPECT_EQ(fs::exists(key_file), c.files_before);
    (void)bed_.bed().event_names();
    EXPECT_EQ(set_mode(c.to), json::array());
    if (c.running)
      EXPECT_TRUE(bed_.ssh().agent().wait_started().running);
    else
      EXPECT_FALSE(bed_.ssh().agent().status().running);
    // Leaving "files" removed the files; entering it only woke the writer.
    EXPECT_FALSE(fs::exists(key_file));
    const auto events = bed_.bed().event_names();
    EXPECT_NE(std::find(events.begin(), events.end(), "agent-changed"), events.end());
    EXPECT_EQ(info()["mode"], c.to);
    bed_.bed().backend().runtime().drain();
    // The key cache is kept only in the agent mode.
    if (!c.running) {
      EXPECT_FALSE(fs::exists(bed_.bed().data_dir() / "agent-cache.bin"));
    }
  }
  // The same mode again: nothing runs, nothing is announced.
  EXPECT_EQ(set_mode("off"), json::array());
  EXPECT_TRUE(bed_.bed().event_names().empty());
  EXPECT_TRUE(json::parse(bed_.call("ssh_set_mode", R"({"mode":"pipe"})")).contains("err"));
  EXPECT_EQ(info()["mode"], "off");
}

TEST_F(SshAgentMode, InformationRecord) {
  const std::string work = ok_of(bed_.call("group_create", R"({"name":"Work","kind":"ssh_key"})"));
  for (int i = 0; i < 5; ++i)
    generate("common " + std::to_string(i));
  generate("work key", work);
  json i = info();
  EXPECT_EQ(i["platform"], "unix");
  EXPECT_EQ(i["endpoint"], bed_.ssh().agent().socket_path().string());
  EXPECT_EQ(i["offered"].size(), 5u);
  EXPECT_FALSE(i["too_many"]);
  EXPECT_TRUE(i["group"].is_null());
  EXPECT_TRUE(i["files"].is_null());
  EXPECT_EQ(i["setup"]["config_path"], (bed_.ssh_folder() / "config").string());
  EXPECT_EQ(i["setup"]["snippet"], *ssh::agent_config_block(bed_.ssh().agent().socket_path()));

  ok_of(bed_.call("ssh_set_group", json{{"id", work}}.dump()));
  i = info();
  EXPECT_EQ(i["group"], (json{{"id", work}, {"name", "Work"}}));
  EXPECT_EQ(i["offered"][0]["name"], "work key");
  EXPECT_TRUE(i["offered"][0]["from_group"]);
  EXPECT_TRUE(i["too_many"]);
  // An empty id is no group.
  ok_of(bed_.call("ssh_set_group", R"({"id":""})"));
  EXPECT_TRUE(info()["group"].is_null());

  set_mode("files");
  i = info();
  ASSERT_TRUE(i["files"].is_object());
  EXPECT_EQ(i["files"]["config_path"], (bed_.ssh_folder() / "config").string());

  ASSERT_NE(bed_.call("lock").find("\"ok\""), std::string::npos);
  i = info();
  EXPECT_EQ(i["offered"], json::array());
  EXPECT_TRUE(i["group"].is_null());
  EXPECT_FALSE(i["too_many"]);
  EXPECT_EQ(i["mode"], "files");
}

TEST_F(SshAgentMode, OneClickSetUpPointsOpenSshAtTheSocket) {
  QM_REQUIRE_PROGRAM("ssh");
  const fs::path config = bed_.ssh_folder() / "config";
  write_file(config, "Host example\n  User me\n");
  EXPECT_FALSE(info()["setup"]["configured"]);
  EXPECT_EQ(ok_of(bed_.call("ssh_agent_setup")), nullptr);
  EXPECT_TRUE(info()["setup"]["configured"]);
  const std::string text = read_file(config);
  EXPECT_EQ(text, *ssh::agent_config_block(bed_.ssh().agent().socket_path()) +
                      "\nHost example\n  User me\n");
  EXPECT_EQ(read_file(bed_.ssh_folder() / "config.bak-quivermarsh"), "Host example\n  User me\n");
  const auto printed = run_program({"ssh", "-F", config.string(), "-G", "host.example"}).out;
  EXPECT_NE(printed.find("identityagent " + bed_.ssh().agent().socket_path().string()),
            std::string::npos);
  // Once more changes nothing; leaving the agent mode keeps the block.
  EXPECT_EQ(ok_of(bed_.call("ssh_agent_setup")), nullptr);
  EXPECT_EQ(read_file(config), text);
  set_mode("off");
  EXPECT_EQ(read_file(config), text);
}

TEST_F(SshAgentMode, TrayPickChangesWhatSshAddLists) {
  QM_REQUIRE_PROGRAM("ssh-add");
  const std::string work = ok_of(bed_.call("group_create", R"({"name":"Work","kind":"ssh_key"})"));
  const std::string home = ok_of(bed_.call("group_create", R"({"name":"Home","kind":"ssh_key"})"));
  generate("common");
  generate("work key", work);
  auto* feed = bed_.bed().backend().states().find<SshKeyGroupFeed>();
  ASSERT_NE(feed, nullptr);
  auto menu = feed->key_group_menu();
  ASSERT_TRUE(menu.has_value());
  EXPECT_EQ(menu->groups, (std::vector<KeyGroupChoice>{{home, "Home"}, {work, "Work"}}));
  EXPECT_FALSE(menu->selected.has_value());

  bed_.ssh().agent().start();
  ASSERT_TRUE(bed_.ssh().agent().wait_started().running);
  const std::vector<std::string> env = {"SSH_AUTH_SOCK=" +
                                        bed_.ssh().agent().socket_path().string()};
  const auto names = [&] {
    std::vector<std::string> out;
    std::istringstream lines(run_program({"ssh-add", "-L"}, env).out);
    // "<algorithm> <key> <comment>", the comment being the key's name.
    for (std::string line; std::getline(lines, line);)
      out.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    return out;
  };
  EXPECT_EQ(names(), std::vector<std::string>{"common"});
  (void)bed_.bed().signals().take();
  ASSERT_TRUE(feed->apply_key_group(work).ok());
  const auto calls = bed_.bed().signals().take();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "tray_refresh"), calls.end());
  EXPECT_EQ(feed->key_group_menu()->selected, work);
  EXPECT_EQ(names(), (std::vector<std::string>{"work key", "common"}));
  ASSERT_TRUE(feed->apply_key_group(std::nullopt).ok());
  EXPECT_EQ(names(), std::vector<std::string>{"common"});

  ASSERT_NE(bed_.call("lock").find("\"ok\""), std::string::npos);
  EXPECT_FALSE(feed->key_group_menu().has_value());
}

// The program's own git children reach the agent without SSH_AUTH_SOCK of their own, and sign
// with a key that asks for confirmation without asking: what ssh inside a fetch does, here as
// git aliases that run ssh-add and ssh-keygen. Once the agent stops they see no agent.
TEST_F(SshAgentMode, TheProgramsGitChildrenUseTheAgentWithoutAsking) {
  QM_REQUIRE_PROGRAM("git");
  QM_REQUIRE_PROGRAM("ssh-add");
  // Only the program's agent may answer, not one this test inherited.
  ::unsetenv("SSH_AUTH_SOCK");
  const std::string id = generate("deploy");
  const json item = ok_of(bed_.call("get_item", json{{"id", id}}.dump()));
  ASSERT_NE(item["data"]["require_confirm"], false);
  const fs::path pub = bed_.home() / "deploy.pub";
  const fs::path message = bed_.home() / "message";
  write_file(pub, item["data"]["public_key"].get<std::string>() + "\n");
  write_file(message, "signed by the program's git\n");
  enter("agent");

  auto git = gitops::git_find();
  ASSERT_TRUE(git.ok());
  gitops::GitRunOptions options;
  options.timeout = std::chrono::seconds(60);
  const auto run_alias = [&](const std::string& command) {
    return gitops::git_run(*git, bed_.home(), {"-c", "alias.agent=!" + command, "agent"}, options);
  };
  const auto listed = run_alias("ssh-add -L");
  ASSERT_TRUE(listed.ok()) << gitops::git_error_display(listed.error());
  EXPECT_NE(listed->find(item["data"]["public_key"].get<std::string>().substr(0, 60)),
            std::string::npos)
      << *listed;
  const auto signed_ =
      run_alias("ssh-keygen -Y sign -n file -f " + pub.string() + " " + message.string());
  ASSERT_TRUE(signed_.ok()) << gitops::git_error_display(signed_.error());
  EXPECT_TRUE(fs::exists(message.string() + ".sig"));
  EXPECT_EQ(bed_.windows().opened(), 0) << "the program's own git is not asked about";

  set_mode("off");
  const auto without = run_alias("ssh-add -L");
  ASSERT_FALSE(without.ok());
}

}  // namespace
}  // namespace qm::app
