#include "qm/core/crypto/random.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace qm::core {
namespace {

using Nonce = std::array<std::uint8_t, 24>;

Nonce draw_nonce() {
  Nonce nonce{};
  EXPECT_TRUE(random_nonce_fill(nonce).ok());
  return nonce;
}

// Several threads, each through more than one fill of its reserve: no nonce comes twice.
TEST(RandomNonceTest, NoNonceIsHandedOutTwice) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 600;  // about four fills of a reserve of 24-byte nonces
  std::mutex mutex;
  std::set<Nonce> seen;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      std::vector<Nonce> mine;
      for (int i = 0; i < kPerThread; ++i)
        mine.push_back(draw_nonce());
      std::lock_guard lock(mutex);
      seen.insert(mine.begin(), mine.end());
    });
  }
  for (auto& t : threads)
    t.join();
  EXPECT_EQ(seen.size(), std::size_t(kThreads * kPerThread));
}

// A forked child holds a copy of the parent's memory; it must not draw the nonces the parent
// draws next.
TEST(RandomNonceTest, ForkedChildDrawsNoncesOfItsOwn) {
  (void)draw_nonce();  // the reserve is filled and partly used before the fork
  int pipe_fds[2];
  ASSERT_EQ(::pipe(pipe_fds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Nonce drawn[4]{};
    for (Nonce& n : drawn)
      (void)random_nonce_fill(n);
    const bool written = ::write(pipe_fds[1], drawn, sizeof drawn) == sizeof drawn;
    ::_exit(written ? 0 : 1);
  }
  ::close(pipe_fds[1]);
  Nonce theirs[4]{};
  ASSERT_EQ(::read(pipe_fds[0], theirs, sizeof theirs), ssize_t(sizeof theirs));
  ::close(pipe_fds[0]);
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const std::set<Nonce> child_nonces(std::begin(theirs), std::end(theirs));
  for (int i = 0; i < 4; ++i)
    EXPECT_FALSE(child_nonces.contains(draw_nonce())) << "the parent's nonce " << i;
}

}  // namespace
}  // namespace qm::core
