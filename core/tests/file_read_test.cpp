/*
 * Runs the path-based readers and the descriptor-based readers against real files, links, a FIFO,
 * a socket and devices in a temporary folder. The first test drives one table through three
 * readers that differ in the type they return, so all three must agree on success, on the kind of
 * error and on the bytes. The second test opens the file itself and passes the descriptor on, to
 * show that the cap and the regular-file check hold there too. The last one pins the messages made
 * from an error kind and an errno.
 */
#include "qm/core/util/file_read.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <optional>

#include "qm/testing/temp_dir.h"

namespace qm {
namespace {

using Kind = FileReadError::Kind;
using Links = FileLinks;

void write(const std::filesystem::path& path, const std::string& bytes) {
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file, so a reader called next sees every byte.
  std::ofstream(path, std::ios::binary) << bytes;
}

// A listening socket bound at the path, closed with the test.
struct BoundSocket {
  explicit BoundSocket(const std::filesystem::path& path) : fd(::socket(AF_UNIX, SOCK_STREAM, 0)) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // addr starts zeroed and the copy stops one byte short, so the path stays null-terminated even
    // when it is cut.
    std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
    // Binding creates the socket's entry in the file system. A failure is only recorded, because
    // ASSERT macros cannot be used in a constructor; the test checks the flag.
    bound = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  }
  ~BoundSocket() { ::close(fd); }
  int fd;
  bool bound = false;
};

TEST(FileReadTest, ReadsOnlyRegularFilesUpToTheCapAndNeverWaits) {
  const test::TempDir dir("file-read");
  write(dir / "ten", "0123456789");
  write(dir / "empty", "");
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  std::filesystem::create_symlink(dir / "ten", dir / "link");
  std::filesystem::create_symlink(dir / "fifo", dir / "link-to-fifo");
  // The target need not exist when a link is made, which gives a link that is present but leads
  // nowhere.
  std::filesystem::create_symlink(dir / "absent", dir / "dangling");
  const BoundSocket socket(dir / "sock");
  ASSERT_TRUE(socket.bound);
  struct Case {
    const char* name;
    std::filesystem::path path;
    // The largest number of bytes that may be read: the ten-byte file passes at 10 and fails at 9.
    std::size_t cap;
    Links links;
    std::optional<Kind> fails;  // none: reads the file
  };
  // The link mode decides which object is judged. The dangling link is kMissing when followed, as
  // its target is absent, but kNotFile when refused, as the link itself exists and is no regular
  // file.
  const Case cases[] = {
      {"shorter than the cap", dir / "ten", 100, Links::kRefuse, std::nullopt},
      {"exactly the cap", dir / "ten", 10, Links::kRefuse, std::nullopt},
      {"one byte over the cap", dir / "ten", 9, Links::kRefuse, Kind::kTooLarge},
      {"empty file, zero cap", dir / "empty", 0, Links::kRefuse, std::nullopt},
      {"cap of zero", dir / "ten", 0, Links::kRefuse, Kind::kTooLarge},
      {"no such file", dir / "absent", 100, Links::kRefuse, Kind::kMissing},
      {"a folder", dir.path(), 100, Links::kFollow, Kind::kNotFile},
      // Nothing writes into the FIFO: a reader that waited for a writer would never return.
      {"a FIFO", dir / "fifo", 100, Links::kFollow, Kind::kNotFile},
      {"a socket", dir / "sock", 100, Links::kFollow, Kind::kNotFile},
      {"an endless device", "/dev/zero", 1 << 20, Links::kFollow, Kind::kNotFile},
      {"an empty device", "/dev/null", 100, Links::kFollow, Kind::kNotFile},
      {"a link followed", dir / "link", 100, Links::kFollow, std::nullopt},
      {"a link refused", dir / "link", 100, Links::kRefuse, Kind::kNotFile},
      {"a link to a FIFO followed", dir / "link-to-fifo", 100, Links::kFollow, Kind::kNotFile},
      {"a dangling link followed", dir / "dangling", 100, Links::kFollow, Kind::kMissing},
      {"a dangling link refused", dir / "dangling", 100, Links::kRefuse, Kind::kNotFile},
      // A /proc entry claims a size of 0: the cap, not the claimed size, ends the read.
      {"a /proc entry", "/proc/self/status", 1 << 20, Links::kRefuse, std::nullopt},
      {"a /proc entry over the cap", "/proc/self/status", 8, Links::kRefuse, Kind::kTooLarge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto text = read_whole_file(c.path, c.cap, c.links);
    const auto bytes = read_whole_file_bytes(c.path, c.cap, c.links);
    const auto secret = read_secret_file(c.path, c.cap, c.links);
    if (c.fails) {
      ASSERT_FALSE(text.ok());
      EXPECT_EQ(text.error().kind, *c.fails);
      ASSERT_FALSE(bytes.ok());
      EXPECT_EQ(bytes.error().kind, *c.fails);
      ASSERT_FALSE(secret.ok());
      EXPECT_EQ(secret.error().kind, *c.fails);
      // A failed result holds no value, so the comparisons below must not be reached.
      continue;
    }
    ASSERT_TRUE(text.ok()) << text.error().text();
    ASSERT_TRUE(bytes.ok());
    ASSERT_TRUE(secret.ok());
    if (c.path.string().starts_with("/proc"))
      continue;  // changes between reads
    std::ifstream in(c.path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string want((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(*text, want);
    EXPECT_EQ(std::string(bytes->begin(), bytes->end()), want);
    EXPECT_EQ(secret->view(), want);
  }
}

TEST(FileReadTest, AnOpenDescriptorIsReadUnderTheSameRules) {
  const test::TempDir dir("file-read-fd");
  write(dir / "ten", "0123456789");
  auto file = open_regular_file(dir / "ten", FileLinks::kRefuse);
  ASSERT_TRUE(file.ok());
  const auto text = read_open_file(file->get(), 10);
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(*text, "0123456789");
  // A second open has its own file offset, so this read does not depend on where the first one
  // stopped.
  auto again = open_regular_file(dir / "ten", FileLinks::kRefuse);
  ASSERT_TRUE(again.ok());
  const auto over = read_open_secret_file(again->get(), 9);
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.error().kind, Kind::kTooLarge);
  // A descriptor of something else, opened by the caller, is refused before any read.
  const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  // The raw descriptor belongs to the test. It is closed before the assertions, since a failing
  // ASSERT returns at once and would leak it.
  const auto refused = read_open_file(folder, 100);
  ::close(folder);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind, Kind::kNotFile);
}

TEST(FileReadTest, ErrorTexts) {
  // The outer parentheses are needed: the preprocessor would otherwise split the macro's arguments
  // at the comma inside the braces.
  EXPECT_EQ((FileReadError{Kind::kNotFile, 0}.text()), "不是文件");
  EXPECT_EQ((FileReadError{Kind::kTooLarge, 0}.text()), "文件过大");
  // Here the text comes from the errno, while the two kinds above have fixed texts.
  EXPECT_EQ((FileReadError{Kind::kMissing, ENOENT}.text()), "No such file or directory");
}

}  // namespace
}  // namespace qm
