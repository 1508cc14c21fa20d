/*
 * Checks that ensure_private_file and ensure_private_folder leave an entry accessible to its owner
 * alone, and that links and entries of the wrong type are refused. The cases run in a temporary
 * folder, where a small function prepares each path before the call. Success is judged by mode and
 * contents, refusal by the error and by everything around the path staying as it was.
 */
#include "qm/core/util/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "qm/testing/file_modes.h"
#include "qm/testing/files.h"
#include "qm/testing/temp_dir.h"

namespace qm {
namespace {

namespace fs = std::filesystem;

using test::mode_of;
using test::read_file;
using test::write_file;

TEST(PrivateFile, CreatesAndNarrowsWhateverTheUmask) {
  // With a umask of 0 no permission bits are masked off, so the narrow modes below have to come
  // from the code under test.
  const test::UmaskGuard hostile(0);
  test::TempDir dir;
  struct Case {
    const char* name;
    void (*prepare)(const fs::path&);
  };
  const Case cases[] = {
      {"missing file is created", [](const fs::path&) {}},
      {"an existing wide file of ours is narrowed",
       [](const fs::path& p) {
         // The mode is set explicitly, so the starting point does not depend on how the helper
         // creates files.
         write_file(p, "kept");
         ::chmod(p.c_str(), 0666);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir / c.name;
    c.prepare(path);
    // A missing file counts as empty, so the same comparison covers both a new file and one whose
    // contents must be kept.
    const std::string before = fs::exists(path) ? read_file(path) : "";
    ASSERT_TRUE(ensure_private_file(path).ok());
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(read_file(path), before);  // the contents are never touched
  }

  // Folders go through both cases in turn: created as 0700, then widened to 0777 and narrowed
  // again.
  const fs::path folder = dir / "folder";
  ASSERT_TRUE(ensure_private_folder(folder).ok());
  EXPECT_EQ(mode_of(folder), 0700u);
  ::chmod(folder.c_str(), 0777);
  ASSERT_TRUE(ensure_private_folder(folder).ok());
  EXPECT_EQ(mode_of(folder), 0700u);
}

TEST(PrivateFile, RefusesWhatIsNotAPlainEntryAndChangesNothing) {
  test::TempDir dir;
  const fs::path target = dir / "target";
  write_file(target, "someone else's data");
  ::chmod(target.c_str(), 0644);
  const fs::path absent = dir / "absent";
  struct Case {
    const char* name;
    // A lambda without captures converts to this plain function pointer, so the target and the
    // absent path are passed as arguments.
    void (*plant)(const fs::path& at, const fs::path& target, const fs::path& absent);
    PrivateFileError::Kind kind;
    const char* expected;
  };
  // Both links must be reported as links, whether or not their target exists. That requires
  // looking at the entry itself, because a check that follows links would see a regular file or
  // nothing.
  const Case cases[] = {
      {"link to an existing file",
       [](const fs::path& at, const fs::path& t, const fs::path&) { fs::create_symlink(t, at); },
       PrivateFileError::Kind::kLink, "symbolic link"},
      {"dangling link (following it would create the target)",
       [](const fs::path& at, const fs::path&, const fs::path& a) { fs::create_symlink(a, at); },
       PrivateFileError::Kind::kLink, "symbolic link"},
      {"folder",
       [](const fs::path& at, const fs::path&, const fs::path&) { fs::create_directory(at); },
       PrivateFileError::Kind::kNotAFile, "not a regular file"},
      {"named pipe (opening must not wait for a writer)",
       [](const fs::path& at, const fs::path&, const fs::path&) { ::mkfifo(at.c_str(), 0644); },
       PrivateFileError::Kind::kNotAFile, "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path at = dir / c.name;
    c.plant(at, target, absent);
    const auto made = ensure_private_file(at);
    ASSERT_FALSE(made.ok());
    EXPECT_EQ(made.error().kind(), c.kind);
    const std::string text = made.error().text();
    EXPECT_NE(text.find(at.string()), std::string::npos) << text;
    EXPECT_NE(text.find(c.expected), std::string::npos) << text;
  }
  // Contents and mode are both checked because a followed link could change the target's
  // permissions without writing to it.
  EXPECT_EQ(read_file(target), "someone else's data");
  EXPECT_EQ(mode_of(target), 0644u);
  EXPECT_FALSE(fs::exists(absent));

  const fs::path linked_folder = dir / "linked folder";
  // The link points at a folder that does not exist, so the final check would notice if creation
  // had gone through the link.
  fs::create_directory_symlink(dir / "real folder", linked_folder);
  const auto folder = ensure_private_folder(linked_folder);
  ASSERT_FALSE(folder.ok());
  EXPECT_EQ(folder.error().kind(), PrivateFileError::Kind::kLink);
  EXPECT_NE(folder.error().text().find("symbolic link"), std::string::npos)
      << folder.error().text();
  EXPECT_FALSE(fs::exists(dir / "real folder"));
}

}  // namespace
}  // namespace qm
