/*
 * Checks that whole buffers get through a pipe and a socket, and that failures come back as errno
 * values, with 0 for success. The large transfer needs a second thread draining the far end while
 * the main thread writes. The remaining tests set up a closed peer, descriptors of the wrong kind
 * and an empty buffer.
 */
#include "qm/core/util/fd_write.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <thread>
#include <vector>

#include "qm/core/util/unique_fd.h"

namespace qm {
namespace {

std::vector<std::uint8_t> pattern(std::size_t n) {
  std::vector<std::uint8_t> bytes(n);
  // The factor 31 is odd, so bytes repeat only every 256 places (7, 38, 69, ..., 255, then 286
  // wraps to 30), and a smaller shift shows up in the comparison.
  for (std::size_t i = 0; i < n; ++i)
    bytes[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return bytes;
}

// Reads until the writing end is closed.
std::vector<std::uint8_t> read_to_end(int fd) {
  std::vector<std::uint8_t> got;
  std::uint8_t buf[4096];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR)
      continue;
    // Zero is end of stream; an error also ends the loop, returning what came so far.
    if (n <= 0)
      return got;
    got.insert(got.end(), buf, buf + n);
  }
}

TEST(FdWriteTest, EveryByteArrivesThroughShortWritesOnAPipeAndASocket) {
  // Several times what a pipe or a socket buffer holds, so that writes come back short.
  const std::vector<std::uint8_t> bytes = pattern(3u << 20);
  struct Case {
    const char* name;
    bool socket;
  };
  for (const Case c : {Case{"pipe", false}, Case{"socket", true}}) {
    SCOPED_TRACE(c.name);
    int fds[2];
    ASSERT_EQ(c.socket ? ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds)
                       : ::pipe2(fds, O_CLOEXEC),
              0);
    UniqueFd reader(fds[0]);
    UniqueFd writer(fds[1]);
    std::vector<std::uint8_t> got;
    // Reading must run alongside the write: 3 MiB overfills the buffers, and a blocking write
    // would otherwise never finish.
    std::thread drain([&] { got = read_to_end(reader.get()); });
    const int error =
        c.socket ? fd_send_all(writer.get(), bytes) : fd_write_all(writer.get(), bytes);
    // Closing comes before the join, since the reader returns only at end of stream. After the
    // join, got can be read without a lock.
    writer.reset();
    drain.join();
    EXPECT_EQ(error, 0);
    EXPECT_EQ(got, bytes);
  }
}

TEST(FdWriteTest, ASocketWhosePeerHasGoneAnswersEpipeWithoutEndingTheProcess) {
  int fds[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  UniqueFd ours(fds[0]);
  ::close(fds[1]);
  // With SIGPIPE at its default action, a send without MSG_NOSIGNAL would end the test.
  const auto previous = std::signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(fd_send_all(ours.get(), pattern(16)), EPIPE);
  // The signal's action is shared by the whole process, so it is put back for later tests.
  std::signal(SIGPIPE, previous);
}

TEST(FdWriteTest, FailuresAnswerTheirErrno) {
  int fds[2];
  ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
  UniqueFd reader(fds[0]);
  UniqueFd writer(fds[1]);
  EXPECT_EQ(fd_send_all(writer.get(), pattern(4)), ENOTSOCK) << "a pipe is no socket";
  EXPECT_EQ(fd_write_all(reader.get(), std::string_view("abc")), EBADF) << "the read end";
  EXPECT_EQ(fd_write_all(writer.get(), std::span<const std::uint8_t>()), 0) << "nothing to write";
}

}  // namespace
}  // namespace qm
