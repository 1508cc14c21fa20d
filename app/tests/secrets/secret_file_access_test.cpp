// The file steps of the secret files over real folders: the guard's refusals, the bounded read,
// and the write that creates folders, keeps the old file on failure, leaves no temporary file
// and never follows a folder swapped for a link.
#include <gtest/gtest.h>

#include <unistd.h>

#include "qm/app/secrets/secret_file_access.h"
#include "support/test_env.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;
using qm::test::read_file;
using qm::test::TempDir;
using qm::test::write_file;

// Builds a small repository in a temporary folder, with links leading to a sibling folder outside
// it, and runs the guard, the read and the write on it. A test first gets a SecretTarget from the
// guard, then hands it to secret_file_read or secret_file_write, and finally checks the disk
// itself. Some tests change the tree between those steps, because a target can be out of date by
// the time it is used.
std::vector<std::uint8_t> bytes(std::string_view text) {
  return {text.begin(), text.end()};
}

// Matches ".qm-" anywhere in a name at any depth. The iterator does not enter linked folders by
// default, so only the tree under `dir` is searched.
bool has_temp_file(const fs::path& dir) {
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.path().filename().string().find(".qm-") != std::string::npos)
      return true;
  return false;
}

class SecretFileAccessTest : public ::testing::Test {
 protected:
  SecretFileAccessTest() {
    fs::create_directories(repo_ / "config");
    fs::create_directories(outside_);
    write_file(repo_ / "config" / ".env", "A=1\n");
    fs::create_directory_symlink(outside_, repo_ / "linked");
    // Nothing creates outside_/x, so this link dangles; the guard has to notice the link itself,
    // not what it points to.
    fs::create_symlink(outside_ / "x", repo_ / "file-link");
  }
  // Uses EXPECT because gtest's ASSERT macros need a function returning void. After a refusal the
  // caller continues with an empty target and the failure is already recorded.
  SecretTarget guard_ok(std::string_view rel) {
    auto t = secret_path_guard(repo_, rel);
    EXPECT_TRUE(t.ok()) << rel << ": " << (t.ok() ? "" : t.error().text());
    return t.ok() ? std::move(t).value() : SecretTarget{};
  }

  // Must stay the first member: repo_ and outside_ are initialised from it in declaration order.
  TempDir tmp_;
  fs::path repo_ = tmp_ / "repo";
  fs::path outside_ = tmp_ / "outside";
};

TEST_F(SecretFileAccessTest, GuardRefusesEveryUnsafeFormAndPassesPlainNames) {
  struct Case {
    std::string path;
    std::string message;  // empty: passes
  };
  // The embedded zero needs the explicit length 3, or the string would end after "a". Spaces pass
  // but control characters, including 0x7f, do not. Missing folders are fine, as in
  // new/deeper/.env, yet a link is refused even when the rest of the path does not exist.
  const std::vector<Case> cases = {
      {"", "路径不安全："},
      {".", "路径不安全：."},
      {"a/../b", "路径不安全：a/../b"},
      {"a//b", "路径不安全：a//b"},
      {"a/", "路径不安全：a/"},
      {"/etc/x", "路径不安全：/etc/x"},
      {"C:x", "路径不安全：C:x"},
      {"a\\b", "路径不安全：a\\b"},
      {std::string("a\0b", 3), "路径不安全：" + std::string("a\0b", 3)},
      {"a\nb", "路径不安全：a\nb"},
      {"tab\tname", "路径不安全：tab\tname"},
      {"del\x7f", "路径不安全：del\x7f"},
      {"linked/.env", "路径经过符号链接，不处理：linked/.env"},
      {"linked/not-yet/.env", "路径经过符号链接，不处理：linked/not-yet/.env"},
      {"file-link", "路径经过符号链接，不处理：file-link"},
      {"config", "目标是一个目录：config"},
      {".env", ""},
      {"config/.env.local", ""},
      {"a b/c.d", ""},
      {"new/deeper/.env", ""},
  };
  for (const Case& c : cases) {
    auto guarded = secret_path_guard(repo_, c.path);
    if (c.message.empty()) {
      ASSERT_TRUE(guarded.ok()) << c.path << ": " << guarded.error().text();
      EXPECT_EQ(guarded->full(), repo_ / c.path);
    } else {
      ASSERT_FALSE(guarded.ok()) << c.path;
      EXPECT_EQ(guarded.error().text(), c.message);
    }
  }
}

TEST_F(SecretFileAccessTest, ReadKeepsToTheSizeLimitAndRefusesWhatIsNotAPlainFile) {
  // The limit is inclusive: a file of exactly kSecretFileLimit bytes is read whole, and one byte
  // more is an error rather than a shortened result.
  write_file(repo_ / "exact", std::string(kSecretFileLimit, 'x'));
  write_file(repo_ / "over", std::string(kSecretFileLimit + 1, 'x'));
  // Opening a FIFO for reading normally blocks until a writer appears. None does here, so a read
  // that waited would hang the test.
  ASSERT_EQ(mkfifo((repo_ / "fifo").c_str(), 0600), 0);
  // Sets 0600 explicitly so that the mode check below does not depend on the umask.
  fs::permissions(repo_ / "config" / ".env", fs::perms::owner_read | fs::perms::owner_write);

  auto exact = secret_file_read(guard_ok("exact"));
  // Two layers: the result says whether the read worked, the optional inside whether there was a
  // file.
  ASSERT_TRUE(exact.ok() && exact->has_value());
  EXPECT_EQ((*exact)->content.size(), kSecretFileLimit);

  auto over = secret_file_read(guard_ok("over"));
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().text(), "文件超过 256 KB");

  auto fifo = secret_file_read(guard_ok("fifo"));
  ASSERT_FALSE(fifo.ok());
  // A starts-with check; the wording after the prefix is left open.
  EXPECT_EQ(fifo.error().text().rfind("读取失败：", 0), 0u);

  auto env = secret_file_read(guard_ok("config/.env"));
  ASSERT_TRUE(env.ok() && env->has_value());
  EXPECT_EQ((*env)->content.as_text(), "A=1\n");
  EXPECT_EQ((*env)->mode, 0600u);
  EXPECT_TRUE((*env)->modified_ms.has_value());

  // A missing file is a successful read with no value, also when its parent folders are missing.
  for (const char* missing : {"none", "no/such/.env"}) {
    auto none = secret_file_read(guard_ok(missing));
    ASSERT_TRUE(none.ok()) << missing;
    EXPECT_FALSE(none->has_value()) << missing;
  }
}

TEST_F(SecretFileAccessTest, WriteCreatesFoldersPrivatelyAndAppliesTheStoredMode) {
  // No mode given means 0600 for the new file, and no expectation means that the write does not
  // compare with what is there.
  ASSERT_TRUE(
      secret_file_write(guard_ok("deep/new/.env"), bytes("K=v\n"), std::nullopt, std::nullopt)
          .ok());
  EXPECT_EQ(read_file(repo_ / "deep" / "new" / ".env"), "K=v\n");
  EXPECT_EQ(fs::status(repo_ / "deep" / "new" / ".env").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write);

  // An empty SecretExpectation{} differs from nullopt: it demands that no file exists. Since
  // config/.env does, the write is refused with `changed` set.
  auto unexpected =
      secret_file_write(guard_ok("config/.env"), bytes("A=2\n"), 0640u, SecretExpectation{});
  ASSERT_FALSE(unexpected.ok()) << "an existing file where none was expected is not replaced";
  EXPECT_TRUE(unexpected.error().changed);
  EXPECT_EQ(read_file(repo_ / "config" / ".env"), "A=1\n");

  // The hash from a fresh read is the expectation that permits replacing the file.
  auto current = secret_file_read(guard_ok("config/.env"));
  ASSERT_TRUE(secret_file_write(guard_ok("config/.env"), bytes("A=2\n"), 0640u,
                                SecretExpectation{(*current)->sha256})
                  .ok());
  EXPECT_EQ(read_file(repo_ / "config" / ".env"), "A=2\n");
  EXPECT_EQ(fs::status(repo_ / "config" / ".env").permissions() & fs::perms::mask,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_FALSE(has_temp_file(repo_));
}

TEST_F(SecretFileAccessTest, AFailedOrOvertakenWriteKeepsTheOldFileAndLeavesNoTemporaryFile) {
  const SecretTarget target = guard_ok("config/.env");
  // The last argument is a hook run during the write; text it returns becomes the failure.
  // `changed` stays false, which separates a plain error from a file that someone else altered.
  auto failed = secret_file_write(
      target, bytes("B=1\n"), std::nullopt, std::nullopt,
      [](const SecretTarget&) { return std::optional<std::string>("disk full"); });
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().text, "写入失败：disk full");
  EXPECT_FALSE(failed.error().changed);

  // The user saves the file after the caller read it: their edit stays.
  auto seen = secret_file_read(target);
  // The hook edits the file and returns nothing, so the write goes on. The expected hash is of
  // "A=1\n" but the disk now holds "EDIT=1\n", which is noticed only because the comparison comes
  // after the hook.
  auto overtaken = secret_file_write(target, bytes("B=1\n"), std::nullopt,
                                     SecretExpectation{(*seen)->sha256}, [&](const SecretTarget&) {
                                       write_file(repo_ / "config" / ".env", "EDIT=1\n");
                                       return std::optional<std::string>();
                                     });
  ASSERT_FALSE(overtaken.ok());
  EXPECT_TRUE(overtaken.error().changed);
  EXPECT_EQ(read_file(repo_ / "config" / ".env"), "EDIT=1\n");
  EXPECT_FALSE(has_temp_file(repo_));
}

TEST_F(SecretFileAccessTest, AFolderSwappedForALinkAfterTheGuardLeavesTheLinkTargetUntouched) {
  fs::create_directories(repo_ / "secrets");
  // The guard has to run while `secrets` is still a real folder; the swap below then makes its
  // answer stale, and the write must detect the link by itself.
  const SecretTarget target = guard_ok("secrets/.env");
  fs::remove_all(repo_ / "secrets");
  fs::create_directory_symlink(outside_, repo_ / "secrets");

  auto written = secret_file_write(target, bytes("S=1\n"), std::nullopt, std::nullopt);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().text, "路径经过符号链接，不处理：secrets/.env");
  EXPECT_FALSE(fs::exists(outside_ / ".env"));

  auto read = secret_file_read(target);
  EXPECT_FALSE(read.ok()) << "a read does not follow the link either";
}

}  // namespace
}  // namespace qm::app
