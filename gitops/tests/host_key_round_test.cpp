// The host-key round against a real sshd on loopback: unknown host, scan, trust, append, retry;
// a second clone needs no question; a refused or changed key never touches known_hosts.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "qm/gitops/clone.h"
#include "qm/gitops/host_key.h"
#include "qm/gitops/working_copy.h"
#include "support/local_server.h"
#include "support/test_env.h"

namespace qm::gitops {
namespace {

namespace fs = std::filesystem;
using testing::read_file;

// What the repository core does on the user's behalf: scan, then trust or refuse.
class ScanThenAnswer : public HostKeyPrompt {
 public:
  ScanThenAnswer(SshTools tools, fs::path known_hosts, bool trust)
      : tools_(std::move(tools)), known_hosts_(std::move(known_hosts)), trust_(trust) {}

  std::variant<bool, std::string> ask(std::string_view url) override {
    ++asked;
    auto s = host_key_scan(url, tools_);
    if (!s)
      return s.error().message;
    scan = *s;
    if (!trust_)
      return false;
    auto appended = known_hosts_append(*s, known_hosts_);
    if (!appended)
      return appended.error().message;
    return true;
  }

  int asked = 0;
  HostKeyScan scan;

 private:
  SshTools tools_;
  fs::path known_hosts_;
  bool trust_;
};

class HostKeyRound : public ::testing::Test {
 protected:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("sshd");
    QM_REQUIRE_PROGRAM("ssh-keyscan");
    known_hosts_ = testing::test_home() / ".ssh" / "known_hosts";
    fs::remove(known_hosts_);
    ASSERT_TRUE(sshd_.start(tmp_ / "sshd", known_hosts_));
    remote_ = testing::make_remote(tmp_.path(), "app");
    // git's ssh and the scan's ssh -G read the same client configuration.
    wrapper_ = tmp_ / "bin" / "ssh";
    testing::write_file(
        wrapper_, "#!/bin/sh\nexec /usr/bin/ssh -F '" + sshd_.ssh_config.string() + "' \"$@\"\n");
    fs::permissions(wrapper_, fs::perms::owner_all);
    ::setenv("GIT_SSH", wrapper_.c_str(), 1);
  }
  void TearDown() override { ::unsetenv("GIT_SSH"); }

  SshTools tools() const { return {wrapper_, "ssh-keyscan", "ssh-keygen"}; }

  testing::TempDir tmp_;
  testing::LocalSshd sshd_;
  testing::RemoteRepo remote_;
  fs::path known_hosts_;
  fs::path wrapper_;
};

TEST_F(HostKeyRound, TrustAppendsAndTheNextCloneNeedsNoQuestion) {
  const std::string url = sshd_.url(remote_.bare);
  ScanThenAnswer prompt(tools(), known_hosts_, true);
  const GitAuth interactive{nullptr, true, {}};

  EXPECT_EQ(repo_clone(url, tmp_ / "c1", interactive, &prompt), RepoOutcome::cloned());
  EXPECT_EQ(prompt.asked, 1);
  const std::string port = std::to_string(sshd_.server.port());
  EXPECT_EQ(prompt.scan.host_label, "127.0.0.1:" + port);
  ASSERT_EQ(prompt.scan.lines.size(), 1u);
  const std::string pub = read_file(sshd_.dir / "host_key.pub");
  EXPECT_EQ(prompt.scan.lines[0] + " ",
            "[127.0.0.1]:" + port + " " + pub.substr(0, pub.rfind(' ') + 1));
  EXPECT_EQ(read_file(known_hosts_), prompt.scan.lines[0] + "\n");
  ASSERT_EQ(prompt.scan.fingerprints.size(), 1u);
  EXPECT_TRUE(prompt.scan.fingerprints[0].starts_with("ED25519  SHA256:"));

  EXPECT_EQ(repo_clone(url, tmp_ / "c2", interactive, &prompt), RepoOutcome::cloned());
  EXPECT_EQ(prompt.asked, 1);

  // Fetch and pull over the same transport.
  remote_.push_commit("over-ssh", "x\n");
  EXPECT_EQ(git_fetch_all(tmp_ / "c2", {}), RepoOutcome::fetched());
  EXPECT_EQ(git_pull_ff(tmp_ / "c1", {}), RepoOutcome::updated(1));

  // A changed key is never offered for trust and known_hosts stays as it was.
  const std::string before = read_file(known_hosts_);
  ASSERT_TRUE(sshd_.restart_with_new_host_key());
  RepoOutcome changed = repo_clone(url, tmp_ / "c3", interactive, &prompt);
  EXPECT_EQ(changed.kind, RepoOutcome::Kind::kFailed);
  EXPECT_EQ(prompt.asked, 1);
  EXPECT_EQ(read_file(known_hosts_), before);
}

TEST_F(HostKeyRound, RefusalAndBackgroundRunsLeaveKnownHostsAlone) {
  const std::string url = sshd_.url(remote_.bare);
  ScanThenAnswer refuse(tools(), known_hosts_, false);
  EXPECT_EQ(
      repo_clone(url, tmp_ / "r", GitAuth{nullptr, true, {}}, &refuse),
      RepoOutcome::failed("已取消 Clone：没有信任这台服务器的 SSH 主机密钥，known_hosts 未修改"));
  EXPECT_EQ(refuse.asked, 1);

  ScanThenAnswer trust(tools(), known_hosts_, true);
  RepoOutcome background = repo_clone(url, tmp_ / "b", GitAuth{nullptr, false, {}}, &trust);
  EXPECT_EQ(background.kind, RepoOutcome::Kind::kFailed);
  EXPECT_EQ(background.message, "git 执行失败：fatal: Could not read from remote repository.");
  EXPECT_EQ(trust.asked, 0);
  EXPECT_FALSE(fs::exists(known_hosts_));
}

// With "Host gitalias / HostName 127.0.0.1" OpenSSH looks the key up under 127.0.0.1; the
// recorded line must use that name or the retry would fail again.
TEST_F(HostKeyRound, ConfiguredHostNameIsTheRecordedName) {
  testing::write_file(sshd_.ssh_config, "Host gitalias\n  HostName 127.0.0.1\n  Port " +
                                            std::to_string(sshd_.server.port()) + "\n" +
                                            read_file(sshd_.ssh_config));
  const std::string url = sshd_.user + "@gitalias:" + remote_.bare.string();
  ScanThenAnswer prompt(tools(), known_hosts_, true);
  EXPECT_EQ(repo_clone(url, tmp_ / "a", GitAuth{nullptr, true, {}}, &prompt),
            RepoOutcome::cloned());
  EXPECT_EQ(prompt.asked, 1);
  ASSERT_EQ(prompt.scan.lines.size(), 1u);
  EXPECT_TRUE(prompt.scan.lines[0].starts_with("[127.0.0.1]:")) << prompt.scan.lines[0];
}

}  // namespace
}  // namespace qm::gitops
