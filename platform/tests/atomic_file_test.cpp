/*
 * Tests the atomic file writer in a temporary folder made anew for each test. After a success the
 * tests check content, mode and that no temporary file remains; after a failure they check the
 * reported system error, and where something already existed, that it is untouched. Stale and
 * linked temporaries are planted under the target's name plus ".tmp", so these tests depend on
 * that naming. The last test covers write_private_file.
 */
#include "qm/platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>

#include "qm/testing/files.h"
#include "qm/testing/special_files.h"
#include "qm/testing/temp_dir.h"

namespace qm::platform {
namespace {

namespace fs = std::filesystem;

using qm::test::bytes_of;
using qm::test::read_file;

// GoogleTest calls TearDown even when an ASSERT leaves the test early, so the folder is removed
// then too.
class AtomicFileTest : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = qm::test::make_temp_dir("atomic"); }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

TEST_F(AtomicFileTest, ReplacesTheFileWithTheGivenMode) {
  const fs::path target = dir_ / "settings.json";
  std::ofstream(target) << "old";
  // A stale temporary file from an earlier failed write, with a wider mode.
  std::ofstream(dir_ / "settings.json.tmp") << "stale";
  ::chmod((dir_ / "settings.json.tmp").c_str(), 0644);

  ASSERT_TRUE(write_file_atomically(target, bytes_of("new"), 0600).ok());
  EXPECT_EQ(read_file(target), "new");
  EXPECT_FALSE(fs::exists(dir_ / "settings.json.tmp"));
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The stale temporary had 0644, so 0600 here shows that the requested mode wins over the
  // leftover's.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AtomicFileTest, FailedRenameLeavesTheOldFile) {
  const fs::path target = dir_ / "settings.json";
  fs::create_directories(target / "occupied");  // a non-empty folder cannot be renamed over
  auto written = write_file_atomically(target, bytes_of("new"), 0600);
  ASSERT_FALSE(written.ok());
  // Renaming a plain file onto a folder gives EISDIR, which must reach the caller unchanged.
  EXPECT_EQ(written.error(), FileError::system(EISDIR));
  EXPECT_EQ(written.error().text(), std::strerror(EISDIR));
  EXPECT_TRUE(fs::is_directory(target / "occupied"));
}

TEST_F(AtomicFileTest, SymlinkedTemporaryIsRefused) {
  const fs::path victim = dir_ / "victim";
  std::ofstream(victim) << "keep";
  fs::create_symlink(victim, dir_ / "out.tmp");
  const auto written = write_file_atomically(dir_ / "out", bytes_of("x"), 0600);
  ASSERT_FALSE(written.ok());
  // ELOOP is what open() gives for a link under O_NOFOLLOW. Following the link would have
  // overwritten the victim file.
  EXPECT_EQ(written.error(), FileError::system(ELOOP));
  EXPECT_EQ(read_file(victim), "keep");
}

TEST_F(AtomicFileTest, MissingFolderFails) {
  const auto written = write_file_atomically(dir_ / "nope" / "f", bytes_of("x"), 0600);
  ASSERT_FALSE(written.ok());
  // The writer does not create missing parent folders.
  EXPECT_EQ(written.error(), FileError::system(ENOENT));
}

// A path the user chose may name a device or a FIFO another program reads: a rename would put
// the bytes in its place. A link is replaced itself, so it is no refusal.
TEST_F(AtomicFileTest, PrivateFileRefusesWhatIsNotARegularFileAndWritesNothing) {
  const qm::test::SpecialFiles targets(dir_);
  ASSERT_TRUE(targets.ok());
  // Counted after the special files are made, so an equal count after each refusal means that no
  // temporary file was left in the folder.
  std::size_t before = 0;
  for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
    ++before;
  for (const qm::test::SpecialFile& target : targets.files()) {
    SCOPED_TRACE(target.name);
    const auto written = write_private_file(target.path, bytes_of("secret"));
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), FileError::not_regular());
    EXPECT_EQ(written.error().text(), "不是普通文件");
    EXPECT_EQ(qm::test::file_type_at(target.path), target.type);
    std::size_t after = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_))
      ++after;
    EXPECT_EQ(after, before);
  }
}

}  // namespace
}  // namespace qm::platform
