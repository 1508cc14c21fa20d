// Our agent against the real OpenSSH programs: ssh-add lists exactly the offered keys,
// ssh-keygen -Y sign gets signatures that ssh-keygen verifies, and ssh logs in to a local sshd
// with a key the agent serves. The agent runs in a process of its own, as the program does.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "peer_process.h"
#include "qm/ssh/agent_service.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/test/key_source_backend.h"
#include "qm/testing/child_server.h"
#include "qm/testing/sshd_peer.h"

namespace qm::ssh {
namespace {

using qm::test::run_program;
using qm::test::Sshd;
using testing::read_file;
using testing::TempDir;

// Generates one key of each kind with ssh-keygen, serves the keys from an agent in a child
// process, and points OpenSSH programs at its socket. The keys are made once for the suite and
// kept as StoredKey records, which pass by copy through AgentProcess into a MemoryKeySource behind
// the service. Each test has its own temporary folder and socket, and must see the agent running
// before it starts a client, since a client without an agent would fail for the wrong reason.
struct StoredKey {
  std::string id;
  std::string name;
  std::string openssh_text;
  PublicKey key;
};

class MemoryKeySource : public AgentKeySource {
 public:
  explicit MemoryKeySource(std::vector<StoredKey> keys) : keys_(std::move(keys)) {}
  Result<std::vector<OfferedIdentity>, std::string> offered() override {
    std::vector<OfferedIdentity> out;
    for (const auto& k : keys_)
      out.push_back({k.id, k.name, k.key});
    return out;
  }
  // Looks the key up by the same id that offered() hands out; an id that is not held gives an
  // error, not an empty secret.
  Result<SecretString, std::string> private_key(const std::string& id) override {
    for (const auto& k : keys_) {
      if (k.id == id)
        return SecretString(k.openssh_text);
    }
    return std::string("not found");
  }

 private:
  std::vector<StoredKey> keys_;
};

// Runs an agent serving the keys in a child process; ends it when destroyed.
class AgentProcess : public qm::test::ChildServer {
 public:
  AgentProcess(const std::filesystem::path& socket, std::vector<StoredKey> keys)
      : ChildServer([&](const Hold& hold) {
          // The service lives on this function's stack, so the agent lasts only as long as hold()
          // keeps the function from returning.
          AgentService service(std::make_shared<KeySourceBackend>(
                                   std::make_shared<MemoryKeySource>(std::move(keys))),
                               socket);
          service.start();
          // Waiting for the start to finish first means hold() is told the outcome of the bind and
          // not a state from before it.
          hold(service.wait_started().running);
        }) {}
};

class AgentPeers : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Leaves dir_ null and keys_ empty when a program is missing; SetUp checks for the programs
    // before each test, ahead of its check on dir_.
    if (!qm::test::program_on_path("ssh-keygen") || !qm::test::program_on_path("ssh-add"))
      return;
    dir_ = new TempDir();
    // The order matters: keys_ is filled in it, and tests take keys_[0] as the ed25519 key while
    // using p256 as a different one.
    const std::pair<const char*, std::vector<std::string>> kinds[] = {
        {"ed25519", {"-t", "ed25519"}},
        {"p256", {"-t", "ecdsa", "-b", "256"}},
        {"p384", {"-t", "ecdsa", "-b", "384"}},
        {"rsa", {"-t", "rsa", "-b", "2048"}},
    };
    for (const auto& [name, args] : kinds) {
      // The comment written into the file differs from the name stored with the key below, so a
      // listing shows which of the two the agent sends.
      std::vector<std::string> argv = {"ssh-keygen", "-q",           "-N", "",
                                       "-C",         "file comment", "-f", (*dir_ / name).string()};
      argv.insert(argv.end(), args.begin(), args.end());
      ASSERT_EQ(run_program(argv).exit_code, 0);
      auto parsed = parse_private_key(read_file(*dir_ / name), "");
      ASSERT_TRUE(parsed.ok());
      // The agent serves this re-encoded text, not the file ssh-keygen wrote, so the signing tests
      // also cover our own private key writer.
      auto text = private_key_to_openssh(*parsed);
      ASSERT_TRUE(text.ok());
      keys_.push_back({std::string("id-") + name, std::string("key ") + name,
                       std::string(text->view()), parsed->public_key()});
    }
  }
  // Also runs after an early return from the setup, where deleting the null pointer does nothing.
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    QM_REQUIRE_PROGRAM("ssh-keygen");
    QM_REQUIRE_PROGRAM("ssh-add");
    ASSERT_NE(dir_, nullptr);
  }
  static std::vector<std::string> env(const std::filesystem::path& sock) {
    return {"SSH_AUTH_SOCK=" + sock.string()};
  }

  static TempDir* dir_;
  static std::vector<StoredKey> keys_;
};
TempDir* AgentPeers::dir_ = nullptr;
std::vector<StoredKey> AgentPeers::keys_;

// Splits without keeping the newlines. "a\nb\n" gives "a" and "b": after "b" the position is 4,
// the size of the text, so the last newline adds no empty entry. An empty line in the middle is
// kept.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at < text.size()) {
    auto nl = text.find('\n', at);
    // A last line without a newline runs to the end; the position then becomes size + 1, which
    // ends the loop.
    if (nl == std::string::npos)
      nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

TEST_F(AgentPeers, SshAddListsExactlyTheOfferedKeys) {
  TempDir t;
  const auto sock = t / "qm" / "agent.sock";
  AgentProcess agent(sock, keys_);
  ASSERT_TRUE(agent.running());

  const auto listed = run_program({"ssh-add", "-L"}, env(sock));
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  std::vector<std::string> expected;
  for (const auto& k : keys_) {
    // Works on a copy, since the stored key is shared by the whole suite and must keep its own
    // comment.
    PublicKey named = k.key;
    named.set_comment(k.name);
    expected.push_back(named.to_line());
  }
  // Comparing whole vectors also checks the number of keys and their order, so an extra or
  // repeated key fails.
  EXPECT_EQ(lines_of(listed.out), expected);

  const auto fingerprints = run_program({"ssh-add", "-l"}, env(sock));
  ASSERT_EQ(fingerprints.exit_code, 0);
  const auto rows = lines_of(fingerprints.out);
  // Must stop the test on a mismatch, because the loop below uses one index for both lists.
  ASSERT_EQ(rows.size(), keys_.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    EXPECT_NE(rows[i].find(public_key_fingerprint(keys_[i].key) + " " + keys_[i].name),
              std::string::npos)
        << rows[i];
  }
}

TEST_F(AgentPeers, EmptyAgentAndRefusedManagement) {
  TempDir t;
  const auto sock = t / "qm" / "agent.sock";
  AgentProcess agent(sock, {});
  ASSERT_TRUE(agent.running());
  const auto listed = run_program({"ssh-add", "-l"}, env(sock));
  // ssh-add exits with 1 when it reached an agent that has no keys, and with 2 when it could not
  // reach one, so this also shows that the agent answered.
  EXPECT_EQ(listed.exit_code, 1);
  EXPECT_NE(listed.out.find("The agent has no identities."), std::string::npos);
  // The key file itself is valid, so the failure can only come from the agent's answer, which the
  // error text confirms.
  const auto add = run_program({"ssh-add", (*dir_ / "ed25519").string()}, env(sock));
  EXPECT_NE(add.exit_code, 0);
  EXPECT_NE(add.err.find("agent refused operation"), std::string::npos) << add.err;
  const auto remove_all = run_program({"ssh-add", "-D"}, env(sock));
  EXPECT_NE(remove_all.exit_code, 0);
}

TEST_F(AgentPeers, SshKeygenSignaturesThroughTheAgentVerify) {
  TempDir t;
  const auto sock = t / "qm" / "agent.sock";
  AgentProcess agent(sock, keys_);
  ASSERT_TRUE(agent.running());
  const auto msg = t / "msg";
  testing::write_file(msg, "signed through the agent\n");
  for (const char* name : {"ed25519", "p256", "p384", "rsa"}) {
    SCOPED_TRACE(name);
    // Every kind signs to the same msg.sig, so a signature left from the previous key could
    // otherwise be checked in place of this one.
    std::filesystem::remove(t / "msg.sig");
    const auto pub = (*dir_ / name).string() + ".pub";
    const auto signed_ =
        run_program({"ssh-keygen", "-Y", "sign", "-f", pub, "-n", "file", msg.string()}, env(sock));
    ASSERT_EQ(signed_.exit_code, 0) << signed_.err;
    // Checks the signature against the message on standard input without asking who the signer is,
    // so no list of allowed signers is needed. The namespace after -n must be the one used for
    // signing, or the check fails.
    const auto check = run_program(
        {"ssh-keygen", "-Y", "check-novalidate", "-n", "file", "-s", (t / "msg.sig").string()}, {},
        read_file(msg));
    EXPECT_EQ(check.exit_code, 0) << check.out << check.err;
  }
}

TEST_F(AgentPeers, KeysThatAreNotOfferedGetNoSignature) {
  TempDir t;
  const auto sock = t / "qm" / "agent.sock";
  // Only the ed25519 key is offered, while the request below is for p256.
  AgentProcess agent(sock, {keys_[0]});
  ASSERT_TRUE(agent.running());
  const auto msg = t / "msg";
  testing::write_file(msg, "x");
  // Only the public file, so ssh-keygen cannot fall back to the private key beside it.
  std::filesystem::copy_file(*dir_ / "p256.pub", t / "p256.pub");
  const auto r = run_program(
      {"ssh-keygen", "-Y", "sign", "-f", (t / "p256.pub").string(), "-n", "file", msg.string()},
      env(sock));
  EXPECT_NE(r.exit_code, 0);
  EXPECT_FALSE(std::filesystem::exists(t / "msg.sig"));
}

TEST_F(AgentPeers, SshLogsInWithAKeyServedByTheAgent) {
  if (!std::filesystem::exists("/usr/sbin/sshd")) {
    QM_REQUIRE_PROGRAM("/usr/sbin/sshd");
  }
  TempDir t;
  PublicKey authorized = keys_[0].key;
  // The server accepts the first key only, while the agent offers all four, so ssh has to find the
  // accepted one among them.
  Sshd sshd(t, authorized.to_line() + "\n");
  ASSERT_TRUE(sshd.listening());
  const auto sock = t / "qm" / "agent.sock";
  AgentProcess agent(sock, keys_);
  ASSERT_TRUE(agent.running());
  // An unset or empty USER falls back to root.
  const char* user = std::getenv("USER");
  const std::string login = std::string(user && *user ? user : "root") + "@127.0.0.1";
  // The options cut ssh off from the machine's own setup: no user configuration, no known hosts
  // but a file in the temporary folder, and this agent whatever SSH_AUTH_SOCK says. BatchMode
  // makes ssh fail instead of waiting for a password, and accept-new takes the new server's host
  // key without a question.
  const auto r = run_program({"ssh",
                              "-F",
                              "/dev/null",
                              "-o",
                              "IdentityAgent=" + sock.string(),
                              "-o",
                              "IdentitiesOnly=no",
                              "-o",
                              "BatchMode=yes",
                              "-o",
                              "GlobalKnownHostsFile=/dev/null",
                              "-o",
                              "UserKnownHostsFile=" + (t / "known_hosts").string(),
                              "-o",
                              "StrictHostKeyChecking=accept-new",
                              "-p",
                              std::to_string(sshd.port()),
                              "-T",
                              login,
                              "echo",
                              "logged-in"});
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_NE(r.out.find("logged-in"), std::string::npos);
}

}  // namespace
}  // namespace qm::ssh
