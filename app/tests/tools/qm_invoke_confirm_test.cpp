// Signing with confirmation through the agent of qm-invoke, with the real OpenSSH programs as
// clients, started in sessions of their own: ssh-keygen waits while its request is queued, an
// answer "once" gives a signature that ssh-keygen verifies, "deny" and a lock fail the signer
// with "agent refused operation"; a locked vault with the key cache lists and signs the cached
// keys.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "../../../ssh/tests/peer_process.h"
#include "invoke_process.h"
#include "test_names.h"

namespace qm::app {
namespace {

using namespace test_names;
using testing::InvokeProcess;

class QmInvokeConfirm : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("ssh-keygen");
    QM_REQUIRE_PROGRAM("ssh-add");
    QM_REQUIRE_PROGRAM("setsid");
    fs::create_directories(home_ / "run");
    fs::permissions(home_ / "run", fs::perms::owner_all);
    invoke_ = std::make_unique<InvokeProcess>(home_);
    ASSERT_TRUE(invoke_->error_line(socket().string()));
    ASSERT_TRUE(ok(call("create_vault", {{"password", "pw"}, {"withRecoveryCode", false}})));
    const json made = answer(call("ssh_generate", {{"name", "signer"}}));
    id_ = made["ok"]["id"];
    const json item = answer(call("get_item", {{"id", id_}}));
    write_file(home_ / "signer.pub", item["ok"]["data"]["public_key"].get<std::string>() + "\n");
    write_file(home_ / "msg", "a message to sign\n");
  }

  fs::path socket() const { return home_ / "run" / "quivermarsh" / "agent.sock"; }
  std::string call(const std::string& cmd, const json& args = json::object()) {
    return invoke_->call({{"cmd", cmd}, {"args", args}});
  }
  static json answer(const std::string& line) { return json::parse(line); }
  static bool ok(const std::string& line) { return answer(line).contains("ok"); }

  // ssh-keygen -Y sign in a session of its own, so that no process of the agent's is its
  // ancestor.
  std::future<qm::test::ProgramRun> sign_detached() {
    fs::remove(home_ / "msg.sig");
    return std::async(std::launch::async, [this] {
      return run_program({"setsid", "-w", "ssh-keygen", "-Y", "sign", "-f",
                          (home_ / "signer.pub").string(), "-n", "file", (home_ / "msg").string()},
                         {"SSH_AUTH_SOCK=" + socket().string()});
    });
  }
  // The queued request once the agent has one; polls the command, as the window does on
  // "agent-confirm".
  json await_pending() {
    for (;;) {
      const json pending = answer(call("ssh_confirm_pending"));
      if (!pending["ok"].is_null())
        return pending["ok"];
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  bool verifies() {
    const auto check = run_program(
        {"ssh-keygen", "-Y", "check-novalidate", "-n", "file", "-s", (home_ / "msg.sig").string()},
        {}, read_file(home_ / "msg"));
    return check.exit_code == 0;
  }

  test::TempDir home_{"qm-confirm"};
  std::unique_ptr<InvokeProcess> invoke_;
  std::string id_;
};

TEST_F(QmInvokeConfirm, TheSignerWaitsForTheAnswer) {
  struct Case {
    const char* name;
    std::string answer;
    bool signs;
  };
  const Case kCases[] = {{"once", "once", true}, {"deny", "deny", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto signer = sign_detached();
    const json pending = await_pending();
    EXPECT_EQ(pending["queued"], 1);
    const json request = pending["request"];
    EXPECT_EQ(request["key_name"], "signer");
    EXPECT_EQ(request["key_id"], id_);
    EXPECT_EQ(request["locked"], false);
    EXPECT_NE(request["commands"].dump().find("ssh-keygen"), std::string::npos) << request;
    ASSERT_TRUE(ok(call("ssh_confirm_answer", {{"id", request["id"]}, {"answer", c.answer}})));
    const auto run = signer.get();
    if (c.signs) {
      EXPECT_EQ(run.exit_code, 0) << run.err;
      EXPECT_TRUE(verifies());
    } else {
      EXPECT_NE(run.exit_code, 0);
      EXPECT_NE(run.err.find("agent refused operation"), std::string::npos) << run.err;
    }
  }
}

TEST_F(QmInvokeConfirm, LockingRefusesTheWaitingSigner) {
  auto signer = sign_detached();
  (void)await_pending();
  ASSERT_TRUE(ok(call("lock")));
  const auto run = signer.get();
  EXPECT_NE(run.exit_code, 0);
  EXPECT_NE(run.err.find("agent refused operation"), std::string::npos) << run.err;
  EXPECT_TRUE(answer(call("ssh_confirm_pending"))["ok"].is_null());
}

TEST_F(QmInvokeConfirm, TheKeyCacheServesTheLockedVault) {
  ASSERT_TRUE(ok(call("ssh_agent_persist", {{"enabled", true}})));
  const fs::path cache = home_ / "data" / "quivermarsh" / "agent-cache.bin";
  while (!fs::exists(cache))
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(ok(call("lock")));

  const auto listed = run_program({"ssh-add", "-L"}, {"SSH_AUTH_SOCK=" + socket().string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  const std::string pub = read_file(home_ / "signer.pub");
  // The key line with the item's name as its comment.
  EXPECT_EQ(listed.out, pub.substr(0, pub.find(' ', pub.find(' ') + 1)) + " signer\n");

  auto signer = sign_detached();
  const json request = await_pending()["request"];
  EXPECT_EQ(request["locked"], true);
  ASSERT_TRUE(ok(call("ssh_confirm_answer", {{"id", request["id"]}, {"answer", "once"}})));
  EXPECT_EQ(signer.get().exit_code, 0);
  EXPECT_TRUE(verifies());

  // Turned off: the cache is gone and the locked vault offers nothing.
  ASSERT_TRUE(ok(call("ssh_agent_persist", {{"enabled", false}})));
  EXPECT_FALSE(fs::exists(cache));
}

}  // namespace
}  // namespace qm::app
