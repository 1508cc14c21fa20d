// qm-invoke serves the SSH agent while it runs, as the program does: it names the socket on
// standard error once it listens, real ssh-add talks to it, and the socket is gone when the
// script ends. In the SSH modes other than "agent" no socket is served.
#include <gtest/gtest.h>

#include "../../../ssh/tests/peer_process.h"
#include "invoke_process.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/state/settings_file.h"
#include "qm/ssh/agent_socket.h"
#include "qm/testing/temp_dir.h"

#include <nlohmann/json.hpp>

namespace qm::app {
namespace {

using qm::test::run_program;
using testing::InvokeProcess;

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

// Another program listening on the agent's path keeps the agent down. A restart meets the same
// holder, so the agent stays down and its start error stays with it.
TEST_F(QmInvokeAgent, ARestartWhileAnotherProgramHoldsThePathKeepsTheStartError) {
  const auto socket = home_ / "run" / "quivermarsh" / "agent.sock";
  const auto holder = ssh::AgentSocket::bind(socket);
  ASSERT_TRUE(holder.ok()) << holder.error().text();

  const std::string held = "SSH Agent 启动失败：" + socket.string() + " 已被其他程序占用";
  InvokeProcess invoke(home_);
  ASSERT_TRUE(invoke.error_line(held));
  const auto agent_state = [&invoke] {
    const auto answer = nlohmann::json::parse(invoke.call({{"cmd", "ssh_agent_info"}}));
    return std::pair(answer["ok"]["running"], answer["ok"]["error"]);
  };
  EXPECT_EQ(agent_state(), std::pair(nlohmann::json(false), nlohmann::json(held)));
  EXPECT_EQ(invoke.call({{"cmd", "ssh_agent_restart"}}), R"({"ok":null})");
  EXPECT_EQ(agent_state(), std::pair(nlohmann::json(false), nlohmann::json(held)));
  EXPECT_EQ(invoke.finish(), 0);
}

}  // namespace
}  // namespace qm::app
