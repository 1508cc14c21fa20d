// ssh/agent_service.h — the agent as a service: the listener on the agent socket, its status as
// the user sees it, and the connections it accepted, served by a bounded set of threads.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "qm/ssh/agent_session.h"

namespace qm::ssh {

namespace detail {
class AgentConnections;
}

// The listener's status.
struct AgentStatus {
  std::uint64_t generation = 0;      // counts starts of a listener and stops
  bool running = false;              // the socket is bound and connections are accepted
  std::optional<std::string> error;  // why the agent is not running
  // Another agent service holds the endpoint. A Linux socket has no such service: a foreign
  // live listener is an ordinary start error, so this stays false.
  bool service_conflict = false;
};

// Serves the agent protocol on a socket. Status changes are reported through on_changed, which
// is called without any lock of the service held.
class AgentService {
 public:
  AgentService(std::shared_ptr<AgentBackend> backend, std::filesystem::path socket_path,
               std::function<void()> on_changed = {}, ProcessLookup lookup = process_info);
  // Stops the listener and closes every connection still served.
  ~AgentService();
  AgentService(const AgentService&) = delete;
  AgentService& operator=(const AgentService&) = delete;

  // Starts a listener unless one is recorded (then nothing happens and nothing is reported).
  // The binding happens on the listener's thread; its outcome arrives through on_changed.
  void start();
  // Stops the listener and removes our socket file; connections already accepted keep being
  // served until their clients close them. Always reports a change.
  void stop();

  AgentStatus status() const;
  const std::filesystem::path& socket_path() const { return socket_path_; }

  // Blocks until the listener of the current generation has reported running or failure; for
  // callers that must not talk to the socket before it exists.
  AgentStatus wait_started() const;

 private:
  struct Listener;

  void listen(std::uint64_t generation, int stop_fd);
  void status_set(std::uint64_t generation, bool running, std::optional<std::string> error);
  void join_retired();

  std::shared_ptr<AgentBackend> backend_;
  std::filesystem::path socket_path_;
  std::function<void()> on_changed_;
  ProcessLookup lookup_;
  std::unique_ptr<detail::AgentConnections> connections_;

  mutable std::mutex mutex_;
  mutable std::condition_variable reported_;
  AgentStatus status_;
  bool reported_once_ = false;
  std::unique_ptr<Listener> listener_;
  std::vector<std::unique_ptr<Listener>> retired_;
};

}  // namespace qm::ssh
