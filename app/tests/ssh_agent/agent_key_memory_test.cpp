// The keys the program's agent keeps between requests, over a real vault and the real OpenSSH
// programs: every change of a key item, made by this program or through another connection to
// the file, is seen by the next ssh-add and ssh-keygen; a lock forgets every kept key, and so
// does a lock undone before the agent heard of it.
#include <gtest/gtest.h>

#include <sstream>

#include <nlohmann/json.hpp>

#include "answer_line.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "ssh_test_bed.h"
#include "test_names.h"

namespace qm::app {
namespace {

using namespace test_names;
using testbed::ok_of;
using testbed::SshTestBed;

class AgentKeyMemoryTest : public ::testing::Test {
 public:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("ssh-add");
    QM_REQUIRE_PROGRAM("ssh-keygen");
    bed_.bed().install_prepared(/*unlocked=*/true);
    bed_.ssh().agent().start();
    ASSERT_TRUE(bed_.ssh().agent().wait_started().running);
    write_file(message_, "signed through the agent\n");
  }

  // A new key that signs without asking; its public key is written beside the message.
  std::string generate(const std::string& name) {
    const std::string id = ok_of(bed_.call("ssh_generate", json{{"name", name}}.dump()))["id"];
    EXPECT_EQ(bed_.call("ssh_set_flag",
                        json{{"id", id}, {"flag", "require_confirm"}, {"value", false}}.dump()),
              testbed::kOk);
    write_file(pub(name), data_of(id)["public_key"].get<std::string>() + "\n");
    return id;
  }
  json data_of(const std::string& id) {
    return ok_of(bed_.call("get_item", json{{"id", id}}.dump()))["data"];
  }
  fs::path pub(const std::string& name) const { return home_ / (name + ".pub"); }
  std::vector<std::string> env() {
    return {"SSH_AUTH_SOCK=" + bed_.ssh().agent().socket_path().string()};
  }

  // The comments ssh-add -L lists, the key names.
  std::vector<std::string> listed() {
    const auto run = run_program({"ssh-add", "-L"}, env());
    std::vector<std::string> out;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
      if (line.starts_with("ssh-"))
        out.push_back(line.substr(line.find(' ', line.find(' ') + 1) + 1));
    }
    return out;
  }
  // Whether ssh-keygen gets a signature from the agent with the key of that name.
  bool signs_with(const std::string& name) {
    fs::remove(message_.string() + ".sig");
    return run_program({"ssh-keygen", "-Y", "sign", "-n", "file", "-f", pub(name).string(),
                        message_.string()},
                       env())
                   .exit_code == 0 &&
           fs::exists(message_.string() + ".sig");
  }
  AgentKeyMemory& memory() { return bed_.ssh().supply().memory(); }

  SshTestBed bed_;
  qm::test::TempDir home_{"memory-home"};
  fs::path message_ = home_ / "message";
};

TEST_F(AgentKeyMemoryTest, EveryChangeOfAKeyIsSeenByTheNextListingAndSignature) {
  const std::string alpha = generate("alpha");
  EXPECT_EQ(listed(), std::vector<std::string>{"alpha"});
  EXPECT_TRUE(signs_with("alpha"));
  EXPECT_TRUE(memory().holds_keys());

  // Added.
  const std::string beta = generate("beta");
  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha", "beta"}));
  EXPECT_TRUE(signs_with("beta"));

  // Edited: renamed, and taken off the agent.
  json renamed = data_of(beta);
  renamed["name"] = "gamma";
  ASSERT_TRUE(
      ok_of(bed_.call("update_item", json{{"id", beta}, {"data", renamed}}.dump())).is_object());
  EXPECT_EQ(listed(), (std::vector<std::string>{"alpha", "gamma"}));
  ASSERT_EQ(bed_.call("ssh_set_flag",
                      json{{"id", alpha}, {"flag", "agent_enabled"}, {"value", false}}.dump()),
            testbed::kOk);
  EXPECT_EQ(listed(), std::vector<std::string>{"gamma"});
  EXPECT_FALSE(signs_with("alpha"));

  // Trashed.
  ASSERT_EQ(bed_.call("delete_item", json{{"id", beta}}.dump()), testbed::kOk);
  EXPECT_EQ(listed(), std::vector<std::string>{});
  EXPECT_FALSE(signs_with("beta"));
}

TEST_F(AgentKeyMemoryTest, AKeyEditedThroughAnotherConnectionIsSeen) {
  const std::string alpha = generate("alpha");
  EXPECT_EQ(listed(), std::vector<std::string>{"alpha"});
  {
    // Another program's connection to the same file, while this one stays unlocked.
    auto other = core::vault_open(bed_.bed().state().vault_path());
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(
        core::vault_unlock_with_key(*other, testbed::prepared_vault().vault_key.clone()).ok());
    json off = data_of(alpha);
    off["agent_enabled"] = false;
    ASSERT_TRUE(core::vault_update_item(*other, alpha, off).ok());
  }
  EXPECT_EQ(listed(), std::vector<std::string>{});
  EXPECT_FALSE(signs_with("alpha"));
}

TEST_F(AgentKeyMemoryTest, ALockForgetsEveryKeptKey) {
  generate("alpha");
  EXPECT_TRUE(signs_with("alpha"));
  ASSERT_TRUE(memory().holds_keys());
  ASSERT_NE(bed_.call("lock").find("\"ok\""), std::string::npos);
  EXPECT_FALSE(memory().holds_keys());
}

// Locked and unlocked again before the agent hears of it: the next announcement still finds the
// kept keys to be of an unlock that is over.
TEST_F(AgentKeyMemoryTest, KeysOfAnEarlierUnlockAreForgottenAtTheNextAnnouncement) {
  generate("alpha");
  EXPECT_TRUE(signs_with("alpha"));
  ASSERT_TRUE(memory().holds_keys());
  bed_.bed().state().with_vault_slot([](std::optional<core::Vault>& slot) {
    core::vault_lock(*slot);
    ASSERT_TRUE(
        core::vault_unlock_with_key(*slot, testbed::prepared_vault().vault_key.clone()).ok());
  });
  bed_.ssh().hub().set_unlocked(true);
  EXPECT_FALSE(memory().holds_keys());
  EXPECT_TRUE(signs_with("alpha"));
}

}  // namespace
}  // namespace qm::app
