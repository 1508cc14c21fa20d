#include "qm/core/util/file_read.h"

#include <gtest/gtest.h>

#include <fstream>

#include "qm/testing/temp_dir.h"

namespace qm {
namespace {

using Kind = FileReadError::Kind;

void write(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

TEST(FileReadTest, ReadsUpToTheCapAndNoFurther) {
  const test::TempDir dir("file-read");
  write(dir / "ten", "0123456789");
  write(dir / "empty", "");
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::size_t cap;
    std::optional<Kind> fails;  // none: reads the file
  };
  const Case cases[] = {
      {"shorter than the cap", dir / "ten", 100, std::nullopt},
      {"exactly the cap", dir / "ten", 10, std::nullopt},
      {"one byte over the cap", dir / "ten", 9, Kind::kTooLarge},
      {"empty file, zero cap", dir / "empty", 0, std::nullopt},
      {"cap of zero", dir / "ten", 0, Kind::kTooLarge},
      {"no such file", dir / "absent", 100, Kind::kMissing},
      {"a folder", dir.path(), 100, Kind::kIo},
      // A device without end: the cap, not the end of the file, stops the read.
      {"endless device", "/dev/zero", 1 << 20, Kind::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = read_whole_file(c.path, c.cap);
    const auto bytes = read_whole_file_bytes(c.path, c.cap);
    const auto secret = read_secret_file(c.path, c.cap);
    if (c.fails) {
      ASSERT_FALSE(text.ok());
      EXPECT_EQ(text.error().kind, *c.fails);
      ASSERT_FALSE(bytes.ok());
      EXPECT_EQ(bytes.error().kind, *c.fails);
      ASSERT_FALSE(secret.ok());
      EXPECT_EQ(secret.error().kind, *c.fails);
      continue;
    }
    ASSERT_TRUE(text.ok()) << text.error().text();
    std::ifstream in(c.path, std::ios::binary);
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(*text, want);
    ASSERT_TRUE(bytes.ok());
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), want);
    ASSERT_TRUE(secret.ok());
    EXPECT_EQ(secret->view(), want);
  }
}

TEST(FileReadTest, ErrorTexts) {
  EXPECT_EQ((FileReadError{Kind::kTooLarge, 0}.text()), "文件过大");
  EXPECT_EQ((FileReadError{Kind::kMissing, ENOENT}.text()), "No such file or directory");
}

}  // namespace
}  // namespace qm
