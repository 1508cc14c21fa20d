// The program's agent serving keys stored in a real vault, against the real OpenSSH programs:
// ssh-add lists exactly the keys offered under the selected key group, in their order, and
// ssh-keygen gets signatures that verify. The agent runs in a process of its own over the vault
// file, as the program does.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "../../../ssh/tests/peer_process.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/ssh_agent/agent_cache.h"
#include "qm/app/ssh_agent/program_agent.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/ssh/private_key.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/child_server.h"
#include "qm/testing/temp_dir.h"

namespace qm::app {
namespace {

using qm::test::run_program;
using ssh::testing::read_file;
using ssh::testing::write_file;

using qm::test::kCheapKdf;
constexpr std::string_view kVaultPassword = "pw";

struct KeyFile {
  std::string name;  // the item's title, sent as the comment
  std::filesystem::path path;
  ssh::PublicKey key;
};

// Windows whose user closes the unlock prompt at once, as soon as it is shown.
class DismissingWindows final : public AgentWindows {
 public:
  void confirm_window_open() override {}
  void confirm_window_hide() override {}
  void show_main_window() override {
    if (hub)
      hub->unlock_dismissed();
  }
  AgentHub* hub = nullptr;
};

// The agent of the program over the vault in data_dir, unlocked, in a child process; the
// selection is the stored key group. Ends when destroyed.
class AgentProcess : public qm::test::ChildServer {
 public:
  AgentProcess(const std::filesystem::path& data_dir, const core::SecretKey& secret_key,
               std::optional<std::string> key_group, const std::filesystem::path& socket,
               bool unlock = true)
      : ChildServer([&](const Hold& hold) {
          auto vault = core::vault_open(data_dir / "vault.db");
          if (!vault.ok() ||
              (unlock &&
               !core::vault_unlock_with_password(*vault, kVaultPassword, secret_key).ok()))
            return;
          Settings settings = settings_default();
          settings.ssh_key_group = std::move(key_group);
          AppState state(data_dir, std::move(vault).value(), std::move(settings));
          RecordingEventSink events;
          RecordingCommandLog log;
          platform::MemorySecretStore store;
          platform::Keystore keystore(store);
          Runtime runtime(1, 2);
          AgentCache cache({state, keystore, runtime, events, log});
          ProgramKeySupply supply(state, cache);
          SystemAgentClock clock;
          DismissingWindows windows;
          AgentHub hub({supply, windows, events, clock, log, {}, 0, {}});
          windows.hub = &hub;
          hub.set_unlocked(unlock);
          ProgramAgent agent(hub, state, events, socket);
          agent.start();
          hold(agent.wait_started().running);
        }) {}
};

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto nl = text.find('\n', at);
    if (nl == std::string::npos)
      nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

class AgentVaultPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("ssh-keygen");
    QM_REQUIRE_PROGRAM("ssh-add");
    auto created =
        core::vault_create(dir_ / "vault.db", std::nullopt, kVaultPassword, kCheapKdf, false);
    ASSERT_TRUE(created.ok());
    secret_key_ = std::move(created->secret_key);
    core::Vault vault = std::move(created->vault);
    const ManualClock clock(1001, 1);
    vault.set_clock(clock);

    work_ = item(vault, core::ItemType::kGroup, {{"name", "Work"}, {"kind", "ssh_key"}});
    other_ = item(vault, core::ItemType::kGroup, {{"name", "Other"}, {"kind", "ssh_key"}});
    // Made by ssh-keygen in every kind the agent signs with; stored as the vault keeps them.
    struct Spec {
      const char* file;
      const char* name;
      std::vector<std::string> args;
      nlohmann::json extra;
    };
    const Spec specs[] = {
        {"ed25519", "zeta common", {"-t", "ed25519"}, nlohmann::json::object()},
        {"p256", "Alpha common", {"-t", "ecdsa", "-b", "256"}, nlohmann::json::object()},
        {"p384", "work p384", {"-t", "ecdsa", "-b", "384"}, {{"group_id", work_}}},
        {"rsa", "other rsa", {"-t", "rsa", "-b", "2048"}, {{"group_id", other_}}},
        {"off", "disabled", {"-t", "ed25519"}, {{"agent_enabled", false}}},
    };
    for (const auto& s : specs) {
      const auto path = dir_ / s.file;
      std::vector<std::string> argv = {"ssh-keygen", "-q",           "-N", "",
                                       "-C",         "file comment", "-f", path.string()};
      argv.insert(argv.end(), s.args.begin(), s.args.end());
      ASSERT_EQ(run_program(argv).exit_code, 0);
      auto parsed = ssh::parse_private_key(read_file(path), "");
      ASSERT_TRUE(parsed.ok());
      auto text = ssh::private_key_to_openssh(*parsed);
      ASSERT_TRUE(text.ok());
      nlohmann::json body = s.extra;
      body["name"] = s.name;
      // Signed without asking: confirmation has tests of its own.
      body["require_confirm"] = false;
      body["public_key"] = parsed->public_key().to_line();
      body["private_key"] = std::string(text->view());
      body["fingerprint"] = ssh::public_key_fingerprint(parsed->public_key());
      item(vault, core::ItemType::kSshKey, body);
      keys_[s.file] = {s.name, path, parsed->public_key()};
    }
  }

  static std::string item(core::Vault& vault, core::ItemType type, const nlohmann::json& body) {
    auto s = core::vault_create_item(vault, type, body);
    EXPECT_TRUE(s.ok());
    return s.ok() ? s->id : std::string();
  }

  std::string listed_line(const char* file) const {
    ssh::PublicKey named = keys_.at(file).key;
    named.set_comment(keys_.at(file).name);
    return named.to_line();
  }

  static std::vector<std::string> env(const std::filesystem::path& sock) {
    return {"SSH_AUTH_SOCK=" + sock.string()};
  }

  test::TempDir dir_{"agent-vault"};
  test::TempDir run_{"agent-run"};
  core::SecretKey secret_key_;
  std::string work_, other_;
  std::map<std::string, KeyFile> keys_;
};

TEST_F(AgentVaultPeers, SshAddListsTheKeysOfferedUnderTheSelectedGroup) {
  struct Case {
    const char* name;
    std::optional<std::string> group;
    std::vector<const char*> listed;
  };
  const Case kCases[] = {
      // No group selected: only the common keys, by lower-cased name.
      {"no_group", std::nullopt, {"p256", "ed25519"}},
      // The selected group's keys first, then the common ones; other groups never.
      {"work", work_, {"p384", "p256", "ed25519"}},
      {"other", other_, {"rsa", "p256", "ed25519"}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const auto sock = run_ / c.name / "agent.sock";
    AgentProcess agent(dir_.path(), secret_key_, c.group, sock);
    ASSERT_TRUE(agent.running());
    const auto listed = run_program({"ssh-add", "-L"}, env(sock));
    ASSERT_EQ(listed.exit_code, 0) << listed.err;
    std::vector<std::string> expected;
    for (const char* file : c.listed)
      expected.push_back(listed_line(file));
    EXPECT_EQ(lines_of(listed.out), expected);

    const auto rows = lines_of(run_program({"ssh-add", "-l"}, env(sock)).out);
    ASSERT_EQ(rows.size(), c.listed.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
      const auto& k = keys_.at(c.listed[i]);
      EXPECT_NE(rows[i].find(ssh::public_key_fingerprint(k.key) + " " + k.name), std::string::npos)
          << rows[i];
    }
  }
}

TEST_F(AgentVaultPeers, SignaturesFromVaultKeysVerifyAndOtherKeysAreRefused) {
  const auto sock = run_ / "agent.sock";
  AgentProcess agent(dir_.path(), secret_key_, other_, sock);
  ASSERT_TRUE(agent.running());
  const auto msg = run_ / "msg";
  write_file(msg, "signed with a key from the vault\n");
  struct Case {
    const char* file;
    bool signs;
  };
  // The RSA key is offered through the selected group; p384 belongs to another group and the
  // "off" key is disabled, so neither may sign.
  const Case kCases[] = {
      {"ed25519", true}, {"p256", true}, {"rsa", true}, {"p384", false}, {"off", false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.file);
    std::filesystem::remove(run_ / "msg.sig");
    // Only the public file, so ssh-keygen cannot fall back to the private key beside it.
    const auto pub = run_ / (std::string(c.file) + ".pub");
    std::filesystem::copy_file(keys_.at(c.file).path.string() + ".pub", pub,
                               std::filesystem::copy_options::overwrite_existing);
    const auto signed_ = run_program(
        {"ssh-keygen", "-Y", "sign", "-f", pub.string(), "-n", "file", msg.string()}, env(sock));
    if (!c.signs) {
      EXPECT_NE(signed_.exit_code, 0);
      EXPECT_FALSE(std::filesystem::exists(run_ / "msg.sig"));
      continue;
    }
    ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
    const auto check = run_program(
        {"ssh-keygen", "-Y", "check-novalidate", "-n", "file", "-s", (run_ / "msg.sig").string()},
        {}, read_file(msg));
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  }
}

// Without a key cache the listing waits for the unlock; the prompt closed, it answers nothing.
TEST_F(AgentVaultPeers, LockedVaultOffersNothingOnceThePromptIsClosed) {
  const auto sock = run_ / "agent.sock";
  AgentProcess agent(dir_.path(), secret_key_, std::nullopt, sock, /*unlock=*/false);
  ASSERT_TRUE(agent.running());
  const auto listed = run_program({"ssh-add", "-l"}, env(sock));
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_NE(listed.out.find("The agent has no identities."), std::string::npos) << listed.out;
}

}  // namespace
}  // namespace qm::app
