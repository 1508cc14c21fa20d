/*
 * Answers many agent clients with one watcher thread and a pool of serving threads that grows on
 * demand. The watcher waits in epoll, reads request frames and queues a connection once its frame
 * is whole; a serving thread then runs the session, writes the reply and arms the descriptor
 * again. One-shot arming gives a connection one holder at a time, so its session and frame are
 * used without the mutex, which guards the map, the queue, the server list and the closing flag.
 */
#include "agent_connections.h"

#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "agent_frame.h"
#include "agent_log.h"
#include "qm/core/util/fd_write.h"

namespace qm::ssh::detail {

struct AgentConnections::Connection {
  Connection(int fd, std::shared_ptr<AgentBackend> backend, std::optional<std::uint32_t> pid,
             ProcessLookup lookup)
      : fd(fd), session(std::move(backend), pid, std::move(lookup)) {}
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;
  ~Connection() { ::close(fd); }

  const int fd;
  AgentSession session;
  AgentFrame frame;
};

AgentConnections::AgentConnections(std::shared_ptr<AgentBackend> backend, ProcessLookup lookup)
    : backend_(std::move(backend)),
      lookup_(std::move(lookup)),
      epoll_fd_(::epoll_create1(EPOLL_CLOEXEC)),
      wake_fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
  epoll_event wake{};
  wake.events = EPOLLIN;
  // A null pointer marks the wake event; client events carry their Connection.
  wake.data.ptr = nullptr;
  ::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, wake_fd_, &wake);
  watcher_ = std::thread([this] { watch(); });
}

AgentConnections::~AgentConnections() {
  close_all();
  ::close(wake_fd_);
  ::close(epoll_fd_);
}

void AgentConnections::add(int fd, std::optional<std::uint32_t> pid) {
  auto connection = std::make_unique<Connection>(fd, backend_, pid, lookup_);
  std::lock_guard lock(mutex_);
  if (closing_)
    return;  // closed with `connection`
  // One-shot: once the client has written, only the watcher or one serving thread holds the
  // connection until it is watched again, so its requests are answered strictly in turn.
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.ptr = connection.get();
  // The watcher may see input before the map entry below exists, but a drop waits for the mutex
  // and so finds it.
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_ADD, fd, &event) != 0) {
    agent_log()->warn("SSH Agent 无法接管连接：{}", std::strerror(errno));
    return;
  }
  open_.emplace(fd, std::move(connection));
}

void AgentConnections::watch() {
  std::array<epoll_event, 64> events;
  for (;;) {
    const int n = ::epoll_wait(epoll_fd_, events.data(), static_cast<int>(events.size()), -1);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      agent_log()->warn("SSH Agent 停止接收请求：{}", std::strerror(errno));
      return;
    }
    for (int i = 0; i < n; ++i) {
      auto* connection = static_cast<Connection*>(events[static_cast<std::size_t>(i)].data.ptr);
      if (connection == nullptr) {
        // The eventfd is not read, so it stays readable and the wake cannot be missed.
        std::lock_guard lock(mutex_);
        if (closing_)
          return;
        continue;
      }
      switch (connection->frame.read_from(connection->fd)) {
        case FrameRead::kPartial:
          watch_again(*connection);
          break;
        case FrameRead::kClosed:
          drop(*connection);
          break;
        case FrameRead::kWhole: {
          std::lock_guard lock(mutex_);
          hand_over_locked(*connection);
          break;
        }
      }
    }
  }
}

void AgentConnections::hand_over_locked(Connection& connection) {
  if (closing_)
    return;  // ended with the others by close_all
  reap_locked();
  ready_.push_back(&connection);
  // With one idle thread and two queued connections, 2 > 1 starts another thread. At the thread
  // limit the connection stays queued, and a busy server finds it when it tests the queue before
  // sleeping.
  if (ready_.size() > idle_ && servers_.size() < kMaxServingThreads) {
    Server& server = servers_.emplace_back();
    server.thread = std::thread([this, &server] { serve(server); });
  } else {
    ready_changed_.notify_one();
  }
}

void AgentConnections::serve(Server& self) {
  std::unique_lock lock(mutex_);
  for (;;) {
    ++idle_;
    ready_changed_.wait(lock, [this] { return closing_ || !ready_.empty(); });
    --idle_;
    if (closing_)
      break;
    Connection& connection = *ready_.front();
    ready_.pop_front();
    lock.unlock();
    const auto reply = connection.session.handle(connection.frame.message());
    // Must come before watch_again: once armed, the watcher may read the next request into this
    // frame.
    connection.frame.reset();
    if (reply && fd_send_all(connection.fd, *reply) == 0)
      watch_again(connection);
    else
      drop(connection);
    lock.lock();
    if (closing_ || idle_ >= kIdleServingThreads)
      break;
  }
  self.done = true;
}

// Input that arrived while disarmed is reported as soon as the descriptor is armed. Callers must
// not touch the connection afterwards, since another thread may already hold it or have freed it.
void AgentConnections::watch_again(Connection& connection) {
  epoll_event event{};
  event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
  event.data.ptr = &connection;
  if (::epoll_ctl(epoll_fd_, EPOLL_CTL_MOD, connection.fd, &event) != 0)
    drop(connection);
}

void AgentConnections::drop(Connection& connection) {
  // Outlives the lock, so the descriptor closes after its entry is gone; closed earlier, its
  // number could return with a new client while the key is still taken.
  std::unique_ptr<Connection> dropped;
  {
    std::lock_guard lock(mutex_);
    const auto it = open_.find(connection.fd);
    if (it == open_.end())
      return;
    dropped = std::move(it->second);
    open_.erase(it);
  }
  // Closing the descriptor also takes it out of the watched set.
}

// Joins the serving threads that ended.
void AgentConnections::reap_locked() {
  for (auto it = servers_.begin(); it != servers_.end();) {
    if (!it->done) {
      ++it;
      continue;
    }
    // Cannot deadlock under the mutex: done is set with it held, so the thread has already
    // released it for the last time.
    it->thread.join();
    it = servers_.erase(it);
  }
}

void AgentConnections::close_all() {
  std::list<Server> servers;
  {
    std::lock_guard lock(mutex_);
    if (closing_ && !watcher_.joinable())
      return;
    // From here hand_over_locked starts no server, so the list taken below is complete.
    closing_ = true;
    // A reply being written to a client that does not read ends now.
    for (const auto& [fd, connection] : open_)
      ::shutdown(fd, SHUT_RDWR);
    ready_.clear();
    // The nodes move whole, so the threads' references into them stay valid.
    servers.splice(servers.end(), servers_);
  }
  ready_changed_.notify_all();
  const std::uint64_t one = 1;
  (void)!::write(wake_fd_, &one, sizeof(one));  // an eventfd write of 1 cannot fail here
  if (watcher_.joinable())
    watcher_.join();
  for (Server& server : servers)
    server.thread.join();
  // Freed only after the joins, because the watcher and the servers use plain pointers to
  // connections.
  std::unordered_map<int, std::unique_ptr<Connection>> open;
  {
    std::lock_guard lock(mutex_);
    open.swap(open_);
  }
}

}  // namespace qm::ssh::detail
