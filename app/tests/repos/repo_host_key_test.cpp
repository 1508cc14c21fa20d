// Cloning from a loopback sshd whose host key is not yet known: one question per server and
// batch through the native dialog, a refusal fails every repository of that server and leaves
// known_hosts alone, trust appends the key so that the retries clone and OpenSSH itself then
// reaches the server with strict host-key checking, and fetches and pulls from it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include "repo_test_bed.h"
#include "support/local_server.h"

namespace qm::app::testbed {
namespace {

using gitops::testing::read_file;
using gitops::testing::test_home;

class RepoHostKeyTest : public RepoTest {
 protected:
  void SetUp() override {
    QM_REQUIRE_PROGRAM("sshd");
    QM_REQUIRE_PROGRAM("ssh-keyscan");
    known_hosts_ = test_home() / ".ssh" / "known_hosts";
    fs::remove(known_hosts_);
    ASSERT_TRUE(sshd_.start(tmp_ / "sshd", known_hosts_));
    // git's ssh uses the client key and the same known_hosts as the program appends to.
    const fs::path wrapper = tmp_ / "bin" / "ssh";
    gitops::testing::write_file(
        wrapper, "#!/bin/sh\nexec ssh -F '" + sshd_.ssh_config.string() + "' \"$@\"\n");
    fs::permissions(wrapper, fs::perms::owner_all);
    ::setenv("GIT_SSH", wrapper.c_str(), 1);
    for (const char* name : {"one", "two", "three"}) {
      remotes_.push_back(make_remote(tmp_.path(), name));
      ids_.push_back(repo(name, sshd_.url(remotes_.back().bare)));
    }
    EXPECT_TRUE(bed_.state()
                    .with_settings([this](Settings& s) { s.repo_root = (tmp_ / "root").string(); })
                    .ok());
  }
  void TearDown() override { ::unsetenv("GIT_SSH"); }

  json clone_all() { return call("repo_run", {{"op", "clone"}, {"ids", ids_}}); }
  std::vector<framework::AskedDialog> questions() {
    std::vector<framework::AskedDialog> asked;
    for (auto& d : dialogs_.asked())
      if (d.kind == framework::DialogKind::kConfirm)
        asked.push_back(d);
    return asked;
  }

  gitops::testing::TempDir tmp_;
  gitops::testing::LocalSshd sshd_;
  fs::path known_hosts_;
  std::vector<gitops::testing::RemoteRepo> remotes_;
  std::vector<std::string> ids_;
};

TEST_F(RepoHostKeyTest, RefusalFailsEveryRepositoryOfTheServerAndTouchesNothing) {
  dialogs_.answer_next({.paths = {}, .accepted = false});
  const json refused = clone_all();
  ASSERT_TRUE(refused.contains("ok")) << refused.dump();
  EXPECT_EQ(refused["ok"]["failed"], 3);
  ASSERT_EQ(questions().size(), 1u) << "one question for the server";
  const framework::AskedDialog q = questions()[0];
  EXPECT_EQ(q.title, "信任 SSH 主机？");
  EXPECT_EQ(q.ok_label, "信任并重试");
  EXPECT_EQ(q.cancel_label, "取消");
  ASSERT_EQ(q.parents.size(), 1u);
  EXPECT_EQ(q.parents[0].label, "main");
  const std::string label = "127.0.0.1:" + std::to_string(sshd_.server.port());
  EXPECT_TRUE(
      q.text.starts_with("第一次通过 SSH 连接 " + label + "。\n\n服务器主机密钥指纹：\nED25519"))
      << q.text;
  // Kept in a local: a range over a member of the temporary answer would outlive it.
  const json listed = ok("repo_list");
  for (const json& r : listed["repos"])
    EXPECT_EQ(r["last_op"]["outcome"]["message"],
              "已取消 Clone：没有信任这台服务器的 SSH 主机密钥，known_hosts 未修改");
  EXPECT_FALSE(fs::exists(known_hosts_));

  // The answer held for that batch only: the next one asks again.
  dialogs_.answer_next({.paths = {}, .accepted = false});
  (void)clone_all();
  EXPECT_EQ(questions().size(), 2u);
}

TEST_F(RepoHostKeyTest, TrustAppendsTheKeyAndTheRetriesClone) {
  dialogs_.answer_next({.paths = {}, .accepted = true});
  const json trusted = clone_all();
  ASSERT_TRUE(trusted.contains("ok")) << trusted.dump();
  EXPECT_EQ(trusted["ok"]["cloned"], 3) << trusted.dump();
  EXPECT_EQ(questions().size(), 1u);
  const std::string pub = read_file(sshd_.dir / "host_key.pub");
  const std::string line =
      "[127.0.0.1]:" + std::to_string(sshd_.server.port()) + " " + pub.substr(0, pub.rfind(' '));
  EXPECT_EQ(read_file(known_hosts_), line + "\n");
  for (const char* name : {"one", "two", "three"})
    EXPECT_TRUE(fs::exists(tmp_ / "root" / name / "README")) << name;

  const auto reached = qm::test::run_program(
      {"ssh", "-F", sshd_.ssh_config.string(), "-o", "StrictHostKeyChecking=yes", "-p",
       std::to_string(sshd_.server.port()), sshd_.user + "@127.0.0.1", "true"});
  EXPECT_EQ(reached.exit_code, 0) << reached.err;

  // The trusted server then serves fetch and pull batches without another question.
  remotes_[0].push_commit("README", "second\n");
  const json fetched = call("repo_run", {{"op", "fetch"}, {"ids", ids_}});
  EXPECT_EQ(fetched["ok"]["fetched"], 3) << fetched.dump();
  const json pulled = call("repo_run", {{"op", "pull"}, {"ids", ids_}});
  EXPECT_EQ(pulled["ok"]["updated"], 1) << pulled.dump();
  EXPECT_EQ(pulled["ok"]["up_to_date"], 2) << pulled.dump();
  EXPECT_EQ(read_file(tmp_ / "root" / "one" / "README"), "second\n");
  EXPECT_EQ(questions().size(), 1u);
}

}  // namespace
}  // namespace qm::app::testbed
