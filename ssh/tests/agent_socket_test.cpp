// The agent socket: a private folder, stale files replaced, live listeners and foreign peers
// refused, and only our own socket file removed; the connections it accepts, served by a
// bounded set of threads.
#include "qm/ssh/agent_socket.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <mutex>

#include "peer_process.h"
#include "qm/ssh/agent_service.h"

namespace qm::ssh {
namespace {

using testing::TempDir;

int connect_to(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

mode_t mode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st.st_mode & 07777;
}

TEST(AgentSocket, IsPrivateFromBirthAndRemovedOnClose) {
  TempDir t;
  const auto path = t / "quivermarsh" / "agent.sock";
  {
    auto s = AgentSocket::bind(path);
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(mode_of(t / "quivermarsh"), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
  }
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST(AgentSocket, RefusalsLeaveWhatIsAtThePath) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path& dir, const std::filesystem::path& sock)>
        prepare;
    std::string expected;  // the error's text after the common prefix
  };
  const Case kCases[] = {
      {"open_folder",
       [](auto& dir, auto&) {
         std::filesystem::create_directory(dir);
         ::chmod(dir.c_str(), 0755);
       },
       "is open to other users"},
      {"folder_is_a_symlink",
       [](auto& dir, auto&) { std::filesystem::create_directory_symlink("/tmp", dir); },
       "is not a folder"},
      {"regular_file_at_path",
       [](auto& dir, auto& sock) {
         std::filesystem::create_directory(dir);
         ::chmod(dir.c_str(), 0700);
         testing::write_file(sock, "keep me");
       },
       "is not a socket"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    TempDir t;
    const auto dir = t / "qm";
    const auto sock = dir / "agent.sock";
    c.prepare(dir, sock);
    auto s = AgentSocket::bind(sock);
    ASSERT_FALSE(s.ok());
    EXPECT_TRUE(s.error().text().starts_with("SSH Agent 启动失败：")) << s.error().text();
    EXPECT_NE(s.error().text().find(c.expected), std::string::npos) << s.error().text();
  }
  TempDir t;
  EXPECT_NE(
      AgentSocket::bind(t / std::string(120, 'x')).error().text().find("socket path too long"),
      std::string::npos);
}

TEST(AgentSocket, StaleFileIsReplacedAndLiveListenerRefused) {
  TempDir t;
  const auto path = t / "qm" / "agent.sock";
  {
    // A socket file left by a listener that is gone.
    auto first = AgentSocket::bind(path);
    ASSERT_TRUE(first.ok());
    ::close(first->fd());
    // Keep the file: the object no longer removes it once its descriptor is gone.
    auto moved = std::move(first).value();
    (void)moved;
  }
  const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  ASSERT_EQ(::bind(dead, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  ::close(dead);  // bound, never listened: connect is refused, the file is stale

  auto live = AgentSocket::bind(path);
  ASSERT_TRUE(live.ok()) << live.error().text();
  auto second = AgentSocket::bind(path);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.error().text(), "SSH Agent 启动失败：" + path.string() + " 已被其他程序占用");
  EXPECT_GE(connect_to(path), 0);  // the live listener is untouched
}

class NoKeys : public AgentBackend {
 public:
  std::vector<AgentIdentity> list_identities(const AgentRequestContext&) override { return {}; }
  Result<SshSignature, SignError> sign(const AgentRequestContext&, const PublicKey&,
                                       std::span<const std::uint8_t>, std::uint32_t) override {
    return SignError::refused();
  }
};

TEST(AgentService, StatusFollowsStartStopAndConflicts) {
  TempDir t;
  const auto path = t / "qm" / "agent.sock";
  int changes = 0;
  AgentService a(std::make_shared<NoKeys>(), path, [&] { ++changes; });
  a.start();
  auto st = a.wait_started();
  EXPECT_TRUE(st.running);
  EXPECT_FALSE(st.error);
  EXPECT_EQ(changes, 1);
  a.start();  // a recorded listener is never replaced, and nothing is reported
  EXPECT_EQ(changes, 1);

  AgentService b(std::make_shared<NoKeys>(), path);
  b.start();
  st = b.wait_started();
  EXPECT_FALSE(st.running);
  EXPECT_FALSE(st.service_conflict);
  EXPECT_EQ(st.error, "SSH Agent 启动失败：" + path.string() + " 已被其他程序占用");

  a.stop();
  EXPECT_EQ(changes, 2);
  EXPECT_FALSE(a.status().running);
  EXPECT_FALSE(std::filesystem::exists(path));
  // After the failure a new start binds again, now that the path is free.
  b.start();
  EXPECT_TRUE(b.wait_started().running);
}

TEST(AgentService, ConnectionsOutliveTheListener) {
  TempDir t;
  const auto path = t / "qm" / "agent.sock";
  AgentService a(std::make_shared<NoKeys>(), path);
  a.start();
  ASSERT_TRUE(a.wait_started().running);
  const int fd = connect_to(path);
  ASSERT_GE(fd, 0);
  const std::uint8_t request[] = {0, 0, 0, 1, 11};
  std::uint8_t reply[9] = {};
  // One answer before the stop shows the connection was accepted.
  ASSERT_EQ(::send(fd, request, sizeof(request), MSG_NOSIGNAL), 5);
  ASSERT_EQ(::recv(fd, reply, sizeof(reply), MSG_WAITALL), 9);
  a.stop();
  ASSERT_EQ(::send(fd, request, sizeof(request), MSG_NOSIGNAL), 5);
  ASSERT_EQ(::recv(fd, reply, sizeof(reply), MSG_WAITALL), 9);
  EXPECT_EQ(reply[4], 12);
  ::close(fd);
}

// Listings that wait until the test lets them go, counting how many wait at once.
class HeldListings : public NoKeys {
 public:
  std::vector<AgentIdentity> list_identities(const AgentRequestContext& ctx) override {
    std::unique_lock lock(mutex_);
    ++waiting_;
    ++inside_;
    most_inside_ = std::max(most_inside_, inside_);
    changed_.notify_all();
    changed_.wait(lock, [this] { return released_; });
    --inside_;
    return NoKeys::list_identities(ctx);
  }
  void await_waiting(int n) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waiting_ >= n; });
  }
  void release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  int most_inside() {
    std::lock_guard lock(mutex_);
    return most_inside_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int waiting_ = 0;
  int inside_ = 0;
  int most_inside_ = 0;
  bool released_ = false;
};

// The threads of this process now.
std::size_t thread_count() {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                    std::filesystem::directory_iterator()));
}

// Lets this process hold `wanted` descriptors; false when the hard limit is lower.
bool allow_descriptors(rlim_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < wanted)
    return false;
  limit.rlim_cur = std::max(limit.rlim_cur, wanted);
  return ::setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

constexpr std::uint8_t kListRequest[] = {0, 0, 0, 1, 11};

// Reads the answer to a listing of NoKeys: an identities answer without keys.
void expect_empty_listing(int fd) {
  std::uint8_t reply[9] = {};
  ASSERT_EQ(::recv(fd, reply, sizeof(reply), MSG_WAITALL), 9);
  EXPECT_EQ(reply[4], 12);
}

// At most this many requests are answered at once (the agent's bound), plus its listener and
// the thread that watches idle connections.
constexpr std::size_t kServingBound = 128;
constexpr std::size_t kAgentThreadsBeyondServing = 2;

TEST(AgentService, EveryConnectionIsServedWhileOthersWait) {
  TempDir t;
  const auto path = t / "qm" / "agent.sock";
  auto backend = std::make_shared<HeldListings>();
  AgentService a(backend, path);
  a.start();
  ASSERT_TRUE(a.wait_started().running);
  const std::uint8_t request[] = {0, 0, 0, 1, 11};
  std::uint8_t reply[9] = {};
  // More connections than threads are kept idle, each waiting in its request at the same time.
  constexpr int kHeld = 9;
  std::vector<int> held;
  for (int i = 0; i < kHeld; ++i) {
    held.push_back(connect_to(path));
    ASSERT_GE(held.back(), 0);
    ASSERT_EQ(::send(held.back(), request, sizeof(request), MSG_NOSIGNAL), 5);
  }
  backend->await_waiting(kHeld);
  backend->release();
  for (const int fd : held) {
    ASSERT_EQ(::recv(fd, reply, sizeof(reply), MSG_WAITALL), 9);
    EXPECT_EQ(reply[4], 12);
    ::close(fd);
  }
  // The threads that served them serve the connections that follow, one after another.
  for (int i = 0; i < 2 * kHeld; ++i) {
    const int fd = connect_to(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, request, sizeof(request), MSG_NOSIGNAL), 5);
    ASSERT_EQ(::recv(fd, reply, sizeof(reply), MSG_WAITALL), 9);
    EXPECT_EQ(reply[4], 12);
    ::close(fd);
  }
}

// A thousand clients asking at once are all answered, while no more requests are inside the
// agent at a time than it has serving threads, and the threads stay within that bound.
TEST(AgentService, AThousandClientsAreServedByBoundedThreads) {
  constexpr int kClients = 1000;
  ASSERT_TRUE(allow_descriptors(4 * kClients + 256));
  TempDir t;
  const auto path = t / "qm" / "agent.sock";
  auto backend = std::make_shared<HeldListings>();
  const std::size_t before = thread_count();
  AgentService a(backend, path);
  a.start();
  ASSERT_TRUE(a.wait_started().running);
  std::vector<int> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.push_back(connect_to(path));
    ASSERT_GE(clients.back(), 0) << i;
    ASSERT_EQ(::send(clients.back(), kListRequest, sizeof(kListRequest), MSG_NOSIGNAL), 5);
  }
  // Every serving thread holds a request; the others wait their turn, with no thread of their
  // own.
  backend->await_waiting(static_cast<int>(kServingBound));
  EXPECT_LE(thread_count(), before + kServingBound + kAgentThreadsBeyondServing);
  backend->release();
  for (const int fd : clients) {
    expect_empty_listing(fd);
    ::close(fd);
  }
  EXPECT_EQ(backend->most_inside(), static_cast<int>(kServingBound));
}

// Five thousand connections that never ask hold no thread, and a real ssh-add that connects
// after them is answered.
TEST(AgentService, IdleConnectionsHoldNoThreads) {
  QM_REQUIRE_PROGRAM("ssh-add");
  constexpr int kIdle = 5000;
  ASSERT_TRUE(allow_descriptors(2 * kIdle + 256));
  TempDir t;
  const auto path = t / "qm" / "agent.sock";
  const std::size_t before = thread_count();
  AgentService a(std::make_shared<NoKeys>(), path);
  a.start();
  ASSERT_TRUE(a.wait_started().running);
  std::vector<int> idle;
  for (int i = 0; i < kIdle; ++i) {
    idle.push_back(connect_to(path));
    ASSERT_GE(idle.back(), 0) << i;
  }
  // Connections are accepted in turn, so once ssh-add is answered every idle one was taken.
  const auto listed = qm::test::run_program({"ssh-add", "-l"}, {"SSH_AUTH_SOCK=" + path.string()});
  EXPECT_EQ(listed.exit_code, 1) << listed.err;
  EXPECT_NE((listed.out + listed.err).find("no identities"), std::string::npos)
      << listed.out << listed.err;
  EXPECT_LE(thread_count(), before + kServingBound + kAgentThreadsBeyondServing);
  // An idle connection that asks at last is answered too.
  ASSERT_EQ(::send(idle.front(), kListRequest, sizeof(kListRequest), MSG_NOSIGNAL), 5);
  expect_empty_listing(idle.front());
  for (const int fd : idle)
    ::close(fd);
}

// A client that sends part of a request and stops holds no serving thread: every other client
// is still answered, and its request is answered once the rest arrives.
TEST(AgentService, AHalfSentRequestHoldsNoThread) {
  TempDir t;
  const auto path = t / "qm" / "agent.sock";
  AgentService a(std::make_shared<NoKeys>(), path);
  a.start();
  ASSERT_TRUE(a.wait_started().running);
  std::vector<int> halves;
  for (std::size_t i = 0; i < kServingBound + 8; ++i) {
    halves.push_back(connect_to(path));
    ASSERT_GE(halves.back(), 0);
    ASSERT_EQ(::send(halves.back(), kListRequest, 3, MSG_NOSIGNAL), 3);
  }
  const int whole = connect_to(path);
  ASSERT_GE(whole, 0);
  ASSERT_EQ(::send(whole, kListRequest, sizeof(kListRequest), MSG_NOSIGNAL), 5);
  expect_empty_listing(whole);
  ::close(whole);
  for (const int fd : halves) {
    ASSERT_EQ(::send(fd, kListRequest + 3, 2, MSG_NOSIGNAL), 2);
    expect_empty_listing(fd);
    ::close(fd);
  }
}

TEST(AgentService, OverlongFrameClosesWithoutAnswer) {
  TempDir t;
  const auto path = t / "qm" / "agent.sock";
  AgentService a(std::make_shared<NoKeys>(), path);
  a.start();
  ASSERT_TRUE(a.wait_started().running);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  const Case kCases[] = {
      {"length_over_4_mib", {0x00, 0x40, 0x00, 0x01, 11}},
      {"length_4_gib", {0xff, 0xff, 0xff, 0xff, 11}},
      {"zero_length", {0, 0, 0, 0}},
      {"unknown_number", {0, 0, 0, 1, 99}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const int fd = connect_to(path);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::send(fd, c.bytes.data(), c.bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(c.bytes.size()));
    std::uint8_t buf[8];
    // Closed by the agent with nothing answered (a reset when unread bytes were dropped).
    EXPECT_LE(::recv(fd, buf, sizeof(buf), 0), 0);
    ::close(fd);
  }
}

TEST(AgentService, PeersOfAnotherUidAreClosedUnanswered) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "needs root to connect as another uid";
  TempDir t;
  const auto dir = t / "qm";
  const auto path = dir / "agent.sock";
  AgentService a(std::make_shared<NoKeys>(), path);
  a.start();
  ASSERT_TRUE(a.wait_started().running);
  // Open the way for the other user only for this test; the agent must still refuse it.
  ::chmod(t.path().c_str(), 0755);
  ::chmod(dir.c_str(), 0755);
  ::chmod(path.c_str(), 0666);
  const pid_t child = ::fork();
  if (child == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0)
      ::_exit(2);
    const int fd = connect_to(path);
    if (fd < 0)
      ::_exit(3);
    const std::uint8_t request[] = {0, 0, 0, 1, 11};
    if (::send(fd, request, sizeof(request), MSG_NOSIGNAL) != 5)
      ::_exit(0);  // refused already
    std::uint8_t buf[8];
    ::_exit(::recv(fd, buf, sizeof(buf), 0) <= 0 ? 0 : 4);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace qm::ssh
