// ssh/src/agent/agent_connections.h — the connections of the agent and the threads that serve
// them. One thread watches every connection that waits for its client; a connection whose
// whole request has arrived goes to a bounded set of serving threads, is answered, and goes back
// to the watcher. So a thousand idle clients cost a thousand descriptors and no threads, and a
// request beyond the bound waits its turn instead of starting a thread of its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

#include "qm/ssh/agent_session.h"

namespace qm::ssh::detail {

class AgentConnections {
 public:
  // At most this many requests are served at once; a request may wait a minute for the user's
  // confirmation, so the bound is far above what one person's programs ask at a time.
  static constexpr std::size_t kMaxServingThreads = 128;
  // Serving threads kept waiting for the next request once theirs is answered.
  static constexpr std::size_t kIdleServingThreads = 4;

  AgentConnections(std::shared_ptr<AgentBackend> backend, ProcessLookup lookup);
  ~AgentConnections();
  AgentConnections(const AgentConnections&) = delete;
  AgentConnections& operator=(const AgentConnections&) = delete;

  // Takes over an accepted connection of the client with that process id.
  void add(int fd, std::optional<std::uint32_t> pid);
  // Ends every connection and joins every thread; requests being answered finish first.
  void close_all();

 private:
  struct Connection;
  struct Server {
    std::thread thread;
    bool done = false;
  };

  void watch();
  void serve(Server& self);
  void watch_again(Connection& connection);
  void drop(Connection& connection);
  void hand_over_locked(Connection& connection);
  void reap_locked();

  std::shared_ptr<AgentBackend> backend_;
  ProcessLookup lookup_;
  int epoll_fd_ = -1;
  int wake_fd_ = -1;
  std::thread watcher_;

  std::mutex mutex_;
  std::condition_variable ready_changed_;
  std::unordered_map<int, std::unique_ptr<Connection>> open_;  // every connection, by descriptor
  std::deque<Connection*> ready_;                              // a whole request, no thread yet
  std::list<Server> servers_;
  std::size_t idle_ = 0;
  bool closing_ = false;
};

}  // namespace qm::ssh::detail
