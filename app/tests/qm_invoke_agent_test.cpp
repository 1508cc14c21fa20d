// qm-invoke serves the SSH agent while it runs, as the program does: it names the socket on
// standard error once it listens, real ssh-add talks to it, and the socket is gone when the
// script ends. In the SSH modes other than "agent" no socket is served.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../ssh/tests/peer_process.h"
#include "qm/app/settings/settings_defaults.h"
#include "qm/app/settings/settings_file.h"
#include "qm/testing/temp_dir.h"

#include <nlohmann/json.hpp>

namespace qm::app {
namespace {

using qm::test::run_program;

// qm-invoke in a private home: its standard input stays open until finish().
class InvokeProcess {
 public:
  explicit InvokeProcess(const test::TempDir& home) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
      return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    std::vector<std::string> env = {
        "HOME=" + home.path().string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),
        "PATH=/usr/bin:/bin",
    };
    std::vector<char*> envp;
    for (auto& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    char program[] = QM_INVOKE_PROGRAM;
    char* argv[] = {program, nullptr};
    if (posix_spawn(&pid_, program, &fa, nullptr, argv, envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_fd_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  ~InvokeProcess() {
    finish();
    if (err_fd_ >= 0)
      ::close(err_fd_);
    if (out_fd_ >= 0)
      ::close(out_fd_);
  }

  // Writes one call line and returns its answer line, skipping the event lines before it.
  std::string call(const nlohmann::json& line) {
    const std::string text = line.dump() + "\n";
    if (::write(in_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      return {};
    for (;;) {
      std::string answer;
      char c;
      while (::read(out_fd_, &c, 1) == 1 && c != '\n')
        answer.push_back(c);
      if (answer.empty() || !answer.starts_with(R"({"event")"))
        return answer;
    }
  }

  // Reads standard error (the log and the agent's socket) up to the line that is `text`;
  // false when the program ended without writing it.
  bool error_line(const std::string& text) {
    std::string line;
    char c;
    while (::read(err_fd_, &c, 1) == 1) {
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      if (line == text)
        return true;
      line.clear();
    }
    return false;
  }

  // Closes standard input and waits for the program's exit status; what it wrote on standard
  // error can still be read.
  int finish() {
    if (in_fd_ >= 0) {
      ::close(in_fd_);
      in_fd_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exit_code_;
  }

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int exit_code_ = -1;
};

class QmInvokeAgent : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("ssh-add");
    std::filesystem::create_directories(home_ / "run");
    std::filesystem::permissions(home_ / "run", std::filesystem::perms::owner_all);
  }
  test::TempDir home_{"qm-invoke"};
};

TEST_F(QmInvokeAgent, ServesTheAgentSocketWhileItRuns) {
  const auto socket = home_ / "run" / "quivermarsh" / "agent.sock";
  InvokeProcess invoke(home_);
  ASSERT_TRUE(invoke.error_line(socket.string()));
  // No vault in the data folder yet: an agent without keys.
  const auto listed = run_program({"ssh-add", "-l"}, {"SSH_AUTH_SOCK=" + socket.string()});
  EXPECT_EQ(listed.exit_code, 1) << listed.err;
  EXPECT_NE(listed.out.find("The agent has no identities."), std::string::npos) << listed.out;
  EXPECT_EQ(invoke.finish(), 0);
  EXPECT_FALSE(std::filesystem::exists(socket));
}

TEST_F(QmInvokeAgent, AScriptCreatesAVaultAndAKeyThatSshAddLists) {
  QM_REQUIRE_PROGRAM("ssh-keygen");
  const auto key_file = home_ / "id_ed25519";
  ASSERT_EQ(run_program(
                {"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-C", "c", "-f", key_file.string()})
                .exit_code,
            0);
  const auto socket = home_ / "run" / "quivermarsh" / "agent.sock";
  InvokeProcess invoke(home_);
  ASSERT_TRUE(invoke.error_line(socket.string()));
  const std::string created = invoke.call(
      {{"cmd", "create_vault"}, {"args", {{"password", "pw"}, {"withRecoveryCode", false}}}});
  ASSERT_TRUE(created.starts_with(R"({"ok":{"secret_key":"QM1-)")) << created;
  const std::string item = invoke.call(
      {{"cmd", "create_item"},
       {"args",
        {{"itemType", "ssh_key"},
         {"data", {{"name", "script key"}, {"private_key", ssh::testing::read_file(key_file)}}}}}});
  ASSERT_TRUE(item.starts_with(R"({"ok":)")) << item;

  const auto listed = run_program({"ssh-add", "-L"}, {"SSH_AUTH_SOCK=" + socket.string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  const std::string pub = ssh::testing::read_file(key_file.string() + ".pub");
  // The stored key, named by the item.
  EXPECT_EQ(listed.out, pub.substr(0, pub.rfind(' ')) + " script key\n");
  EXPECT_EQ(invoke.finish(), 0);
}

TEST_F(QmInvokeAgent, OtherSshModesServeNoSocket) {
  Settings settings = settings_default();
  settings.ssh_mode = SshMode::kOff;
  std::filesystem::create_directories(home_ / "data" / "quivermarsh");
  ASSERT_TRUE(settings_save(home_ / "data" / "quivermarsh", settings).ok());
  InvokeProcess invoke(home_);
  EXPECT_EQ(invoke.finish(), 0);
  EXPECT_FALSE(invoke.error_line((home_ / "run" / "quivermarsh" / "agent.sock").string()));
  EXPECT_FALSE(std::filesystem::exists(home_ / "run" / "quivermarsh" / "agent.sock"));
}

}  // namespace
}  // namespace qm::app
