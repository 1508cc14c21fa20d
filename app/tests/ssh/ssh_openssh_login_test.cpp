// Real OpenSSH logs in to a loopback sshd with the vault's keys, run as a throw-away user whose
// home is the test's own folder (OpenSSH reads the home of the password database, not $HOME):
// after the one-click set-up through the agent with no SSH_AUTH_SOCK set, and in the key-file
// mode with the written file while the agent is stopped.
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "answer_line.h"
#include "invoke_process.h"
#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "qm/testing/sshd_peer.h"
#include "qm/testing/temp_dir.h"
#include "qm/testing/wait_until.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using qm::test::run_program;
using testing::InvokeProcess;

// A user of its own for the test, removed again at the end.
class ThrowAwayUser {
 public:
  ThrowAwayUser(const fs::path& home)
      : name_("qmssh" + std::to_string(::getpid()) + std::to_string(counter_++)) {
    created_ = run_program({"/usr/sbin/useradd", "-M", "-d", home.string(), "-s", "/bin/sh", "-p",
                            "*", name_})
                   .exit_code == 0;
    if (created_)
      created_ = run_program({"chown", "-R", name_ + ":", home.string()}).exit_code == 0;
  }
  ~ThrowAwayUser() {
    if (!name_.empty())
      (void)run_program({"/usr/sbin/userdel", name_});
  }
  bool created() const { return created_; }
  const std::string& name() const { return name_; }
  // The program run as the user, in an environment without an agent.
  qm::test::ProgramRun run(std::vector<std::string> argv, const fs::path& home) const {
    argv.insert(argv.begin(), {"/usr/sbin/runuser", "-u", name_, "--", "env", "-u", "SSH_AUTH_SOCK",
                               "HOME=" + home.string()});
    return run_program(argv);
  }

 private:
  static inline int counter_ = 0;
  std::string name_;
  bool created_ = false;
};

using testbed::ok_of;

std::vector<std::string> identity_files(const std::string& printed) {
  std::vector<std::string> out;
  std::istringstream lines(printed);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("identityfile "))
      out.push_back(line.substr(13));
  return out;
}

TEST(SshOpenSshLogin, TheSetUpAndTheKeyFilesLetSshLogIn) {
  if (::geteuid() != 0 || !fs::exists("/usr/sbin/sshd")) {
    if (std::getenv("CI") != nullptr)
      FAIL() << "needs root and /usr/sbin/sshd";
    GTEST_SKIP() << "needs root and /usr/sbin/sshd";
  }
  test::TempDir home("openssh-home");
  test::TempDir server("openssh-server");
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all);
  fs::permissions(home.path(), fs::perms(0755));
  // sshd reads authorized_keys as the user logging in.
  fs::permissions(server.path(), fs::perms(0755));
  ThrowAwayUser user(home.path());
  ASSERT_TRUE(user.created());
  const fs::path socket = home / "run" / "quivermarsh" / "agent.sock";

  InvokeProcess invoke(home, user.name());
  ASSERT_TRUE(invoke.error_line(socket.string()));
  ASSERT_TRUE(ok_of(invoke.call({{"cmd", "create_vault"},
                                 {"args", {{"password", "pw"}, {"withRecoveryCode", false}}}}))
                  .is_object());
  const std::string first =
      ok_of(invoke.call({{"cmd", "ssh_generate"}, {"args", {{"name", "login"}}}}))["id"];
  ok_of(invoke.call({{"cmd", "ssh_generate"}, {"args", {{"name", "zz second"}}}}));
  ok_of(invoke.call({{"cmd", "ssh_set_flag"},
                     {"args", {{"id", first}, {"flag", "require_confirm"}, {"value", false}}}}));
  const auto listed = run_program({"/usr/sbin/runuser", "-u", user.name(), "--", "env",
                                   "SSH_AUTH_SOCK=" + socket.string(), "ssh-add", "-L"});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  const std::string login_key = listed.out.substr(0, listed.out.find('\n'));
  ASSERT_NE(login_key.find(" login"), std::string::npos) << listed.out;

  qm::test::Sshd sshd(server, login_key + "\n");
  ASSERT_TRUE(sshd.listening());
  const std::vector<std::string> login = {"ssh",
                                          "-o",
                                          "BatchMode=yes",
                                          "-o",
                                          "StrictHostKeyChecking=no",
                                          "-o",
                                          "UserKnownHostsFile=/dev/null",
                                          "-p",
                                          std::to_string(sshd.port()),
                                          "-T",
                                          user.name() + "@127.0.0.1",
                                          "true"};

  // The one-click set-up: ssh finds the agent by itself.
  ok_of(invoke.call({{"cmd", "ssh_agent_setup"}, {"args", json::object()}}));
  EXPECT_TRUE(ok_of(
      invoke.call({{"cmd", "ssh_agent_info"}, {"args", json::object()}}))["setup"]["configured"]);
  const auto printed = user.run({"ssh", "-G", "127.0.0.1"}, home.path());
  EXPECT_NE(printed.out.find("identityagent " + socket.string()), std::string::npos) << printed.out;
  const auto through_agent = user.run(login, home.path());
  EXPECT_EQ(through_agent.exit_code, 0) << through_agent.err;

  // The key files: the agent stops and ssh reads the files the block lists.
  EXPECT_EQ(ok_of(invoke.call({{"cmd", "ssh_set_mode"}, {"args", {{"mode", "files"}}}})),
            json::array());
  const fs::path block_file = home / ".ssh" / "id_ed25519_zz-second";
  // The pass writes the key files first and the config block that lists them last.
  const fs::path config = home / ".ssh" / "config";
  qm::test::wait_until([&] {
    return fs::exists(config) &&
           qm::test::read_file(config).find(block_file.string()) != std::string::npos;
  });
  ASSERT_TRUE(fs::exists(block_file));
  EXPECT_FALSE(fs::exists(socket));
  const auto files = identity_files(user.run({"ssh", "-G", "127.0.0.1"}, home.path()).out);
  EXPECT_EQ(files, (std::vector<std::string>{(home / ".ssh" / "id_ed25519").string(),
                                             block_file.string()}));
  const auto through_file = user.run(login, home.path());
  EXPECT_EQ(through_file.exit_code, 0) << through_file.err;

  EXPECT_EQ(ok_of(invoke.call({{"cmd", "ssh_set_mode"}, {"args", {{"mode", "agent"}}}})),
            json::array());
  EXPECT_FALSE(fs::exists(block_file));
  EXPECT_EQ(invoke.finish(), 0);
}

}  // namespace
}  // namespace qm::app
