// The key-folder scan over a folder of ssh-keygen files and look-alikes.
#include "qm/ssh/key_scan.h"

#include <gtest/gtest.h>

#include "peer_process.h"

namespace qm::ssh {
namespace {

using qm::test::run_program;
using testing::TempDir;

TEST(KeyScan, ReportsEachCandidateAsTheImportWould) {
  QM_REQUIRE_PROGRAM("ssh-keygen");
  TempDir t;
  auto keygen = [&](const std::string& name, std::vector<std::string> args) {
    std::vector<std::string> argv = {"ssh-keygen", "-q", "-C", "c", "-f", (t / name).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ASSERT_EQ(run_program(argv).exit_code, 0);
  };
  keygen("id_ed25519", {"-t", "ed25519", "-N", "pw", "-a", "2"});
  keygen("id_dsa", {"-t", "dsa", "-N", ""});
  keygen("pem_small", {"-t", "rsa", "-b", "1024", "-N", "", "-m", "PEM"});
  keygen("p521", {"-t", "ecdsa", "-b", "521", "-N", ""});
  // A corrupt OpenSSH file whose .pub is fine.
  std::filesystem::copy_file(t / "id_ed25519.pub", t / "broken.pub");
  testing::write_file(
      t / "broken",
      "-----BEGIN OPENSSH PRIVATE KEY-----\nAAAA\n-----END OPENSSH PRIVATE KEY-----\n");
  testing::write_file(t / "config", "-----BEGIN OPENSSH PRIVATE KEY-----\n");
  testing::write_file(t / "known_hosts", "x PRIVATE KEY-----");
  testing::write_file(t / "notes.txt", "nothing to see");
  testing::write_file(t / "big", std::string(70000, 'a') + "PRIVATE KEY-----");
  testing::write_file(t / "putty", "PuTTY-User-Key-File-3: ssh-ed25519\n");
  testing::write_file(t / "putty_late", "\nPuTTY-User-Key-File-3: ssh-ed25519\n");
  std::filesystem::create_symlink(t / "id_dsa", t / "link");
  std::filesystem::create_directory(t / "folder");

  const auto found = scan_key_dir(t.path());
  std::vector<std::string> names;
  for (const auto& f : found)
    names.push_back(f.file_name);
  EXPECT_EQ(names, (std::vector<std::string>{"broken", "id_dsa", "id_ed25519", "p521", "pem_small",
                                             "putty"}));
  auto by_name = [&](const std::string& n) {
    return *std::find_if(found.begin(), found.end(), [&](auto& f) { return f.file_name == n; });
  };
  const auto broken = by_name("broken");
  EXPECT_TRUE(broken.problem && broken.problem->starts_with("不是有效的私钥："));
  EXPECT_FALSE(broken.algorithm);

  const auto dsa = by_name("id_dsa");
  EXPECT_EQ(dsa.problem, "DSA 私钥已被 OpenSSH 弃用，请换成 Ed25519");
  EXPECT_EQ(dsa.algorithm, "ssh-dss");

  const auto ed = by_name("id_ed25519");
  EXPECT_TRUE(ed.encrypted);
  EXPECT_FALSE(ed.problem);
  EXPECT_EQ(ed.algorithm, "Ed25519");
  EXPECT_EQ(ed.comment, "c");
  EXPECT_EQ(ed.path, (t / "id_ed25519").string());

  const auto p521 = by_name("p521");
  EXPECT_TRUE(p521.problem && p521.problem->starts_with("不是有效的私钥："));
  EXPECT_FALSE(p521.algorithm);

  // A PEM key that the import refuses takes its description from its .pub.
  const auto small = by_name("pem_small");
  EXPECT_EQ(small.problem, "RSA 私钥至少要 2048 位");
  EXPECT_EQ(small.algorithm, "RSA 1024");
  EXPECT_EQ(small.comment, "c");

  EXPECT_TRUE(by_name("putty").problem->starts_with("这是 PuTTY 格式的私钥"));
}

TEST(KeyScan, FolderThatCannotBeListedGivesNothing) {
  EXPECT_TRUE(scan_key_dir("/nonexistent/quivermarsh").empty());
}

}  // namespace
}  // namespace qm::ssh
