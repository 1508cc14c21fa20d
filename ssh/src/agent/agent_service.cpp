// ssh/src/agent/agent_service.cpp — the listener thread, which hands each accepted connection to
// the agent's connections. The listener waits in poll() on the socket and on an eventfd that
// stop() signals, so it never sleeps and stops at once.
#include "qm/ssh/agent_service.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "agent_connections.h"
#include "agent_log.h"
#include "qm/ssh/agent_socket.h"

namespace qm::ssh {

// One run of the listener thread together with the eventfd that ends it. It sits in listener_
// while it is the current run and in retired_ once it has ended by an error; stop() and the
// destructor take it out and join it themselves.
struct AgentService::Listener {
  std::thread thread;
  int stop_fd = -1;

  void signal_stop() const {
    const std::uint64_t one = 1;
    (void)!::write(stop_fd, &one, sizeof(one));  // an eventfd write of 1 cannot fail here
  }
  // The eventfd is closed only after the thread has ended, because listen() polls a copy of the
  // descriptor number; closed earlier, that number could already belong to something else. A
  // thread cannot join itself, so this must run on another thread than the listener's.
  void join() {
    if (thread.joinable())
      thread.join();
    if (stop_fd >= 0)
      ::close(stop_fd);
    stop_fd = -1;
  }
};

// The parameters are moved from by the time connections_ is built, so it takes the members
// instead; backend_ and lookup_ therefore have to be declared before it in the class.
AgentService::AgentService(std::shared_ptr<AgentBackend> backend, std::filesystem::path socket_path,
                           std::function<void()> on_changed, ProcessLookup lookup)
    : backend_(std::move(backend)),
      socket_path_(std::move(socket_path)),
      on_changed_(std::move(on_changed)),
      lookup_(std::move(lookup)),
      connections_(std::make_unique<detail::AgentConnections>(backend_, lookup_)) {}

// The listener is joined before the connections are closed, since it is the one that calls add().
// Raising the generation first makes a report it has yet to deliver count as outdated.
AgentService::~AgentService() {
  std::unique_ptr<Listener> listener;
  {
    std::lock_guard lock(mutex_);
    ++status_.generation;
    listener = std::move(listener_);
  }
  if (listener) {
    listener->signal_stop();
    listener->join();
  }
  join_retired();
  connections_->close_all();
}

void AgentService::start() {
  // Comes before the lock: join_retired() takes mutex_ itself, and a retired thread still needs
  // mutex_ at the end of status_set() before it can be joined.
  join_retired();
  std::lock_guard lock(mutex_);
  if (listener_)
    return;
  status_.error.reset();
  status_.service_conflict = false;
  // Names this run. If it gets 5, a later stop() moves the status to 6, and a late report carrying
  // 5 is dropped by status_set().
  const std::uint64_t g = ++status_.generation;
  reported_once_ = false;
  auto l = std::make_unique<Listener>();
  l->stop_fd = ::eventfd(0, EFD_CLOEXEC);
  const int stop_fd = l->stop_fd;
  // The thread starts while mutex_ is held, so its first report waits until listener_ is set
  // below. Otherwise a bind that fails at once would find listener_ empty and the ended thread
  // would never be retired.
  l->thread = std::thread([this, g, stop_fd] { listen(g, stop_fd); });
  listener_ = std::move(l);
}

void AgentService::stop() {
  std::unique_ptr<Listener> listener;
  {
    std::lock_guard lock(mutex_);
    ++status_.generation;
    listener = std::move(listener_);
    status_.running = false;
    status_.error.reset();
    status_.service_conflict = false;
    // Releases a wait_started() whose listener was stopped before it could report; that listener's
    // own report no longer counts.
    reported_once_ = true;
  }
  reported_.notify_all();
  if (listener) {
    // Signalled and joined without mutex_, because the listener may be waiting for it in
    // status_set().
    listener->signal_stop();
    listener->join();
  }
  join_retired();
  if (on_changed_)
    on_changed_();
}

AgentStatus AgentService::status() const {
  std::lock_guard lock(mutex_);
  return status_;
}

AgentStatus AgentService::wait_started() const {
  std::unique_lock lock(mutex_);
  reported_.wait(lock, [this] { return reported_once_; });
  return status_;
}

void AgentService::join_retired() {
  std::vector<std::unique_ptr<Listener>> retired;
  {
    std::lock_guard lock(mutex_);
    retired.swap(retired_);
  }
  for (auto& l : retired)
    l->join();
}

void AgentService::status_set(std::uint64_t generation, bool running,
                              std::optional<std::string> error) {
  {
    std::lock_guard lock(mutex_);
    // A report of a listener that was stopped or replaced changes nothing.
    if (generation != status_.generation)
      return;
    status_.running = running;
    // This runs on the listener's own thread, which cannot join itself, so it is parked for the
    // next start(), stop() or the destructor to join. Emptying listener_ also lets start() begin a
    // new run.
    if (!running && listener_)
      retired_.push_back(std::move(listener_));
    status_.service_conflict = false;
    status_.error = std::move(error);
  }
  // Called without mutex_, so the callback can ask for status(). It runs on the listener thread
  // here: it must not call start() or stop(), which join that thread, nor wait_started(), which
  // waits for the flag set below.
  if (on_changed_)
    on_changed_();
  {
    std::lock_guard lock(mutex_);
    // Checked again because a stop() and start() may have come during the callback; the old run
    // must not mark the new one as reported.
    if (generation == status_.generation)
      reported_once_ = true;
  }
  reported_.notify_all();
}

void AgentService::listen(std::uint64_t generation, int stop_fd) {
  auto bound = AgentSocket::bind(socket_path_);
  if (!bound) {
    detail::agent_log()->warn("{}", bound.error().text());
    status_set(generation, false, bound.error().text());
    return;
  }
  AgentSocket socket = std::move(bound).value();
  detail::agent_log()->info("SSH Agent 已启动：{}", socket_path_.string());
  status_set(generation, true, std::nullopt);

  while (true) {
    pollfd fds[2] = {{socket.fd(), POLLIN, 0}, {stop_fd, POLLIN, 0}};
    const int ready = ::poll(fds, 2, -1);
    if (ready < 0 && errno == EINTR)
      continue;
    // Tested before accepting, so a stop wins when a client is waiting too.
    if (fds[1].revents != 0)
      return;  // stopped: the socket file goes with `socket`
    // When poll() itself failed, no accept is tried and the errno read below is the one poll()
    // left.
    const int fd = ready > 0 ? ::accept4(socket.fd(), nullptr, nullptr, SOCK_CLOEXEC) : -1;
    if (fd < 0) {
      const int e = errno;
      if (e == EINTR || e == ECONNABORTED || e == EAGAIN)
        continue;
      // Out of descriptors is a passing condition: wait a little for connections to end,
      // still answering a stop at once.
      if (e == EMFILE || e == ENFILE) {
        // The pending client keeps the socket readable, so going straight back to the main poll()
        // would spin. This waits at most 100 ms, and on the stop descriptor alone.
        pollfd wait_stop = {stop_fd, POLLIN, 0};
        if (::poll(&wait_stop, 1, 100) > 0)
          return;
        continue;
      }
      const std::string text =
          "SSH Agent 已停止：Agent: I/O error: " + std::string(std::strerror(e));
      detail::agent_log()->warn("{}", text);
      status_set(generation, false, text);
      return;
    }
    // The peer's uid is checked before a single byte is read from it.
    const auto cred = peer_credentials(fd);
    if (!cred || cred->uid != ::geteuid()) {
      detail::agent_log()->warn("SSH Agent 拒绝了其他用户的连接（uid {}）",
                                cred ? std::to_string(cred->uid) : std::string("unknown"));
      ::close(fd);
      continue;
    }
    connections_->add(fd, cred->pid);
  }
}

}  // namespace qm::ssh
