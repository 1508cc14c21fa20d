// ssh/agent_socket.h — the agent's Unix socket: its path, a private folder, binding over a stale
// file, refusing a live listener, and the credentials of a connected peer.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "qm/core/result.h"
#include "qm/ssh/agent_socket_error.h"

namespace qm::ssh {

// "$XDG_RUNTIME_DIR/quivermarsh/agent.sock", or "agent.sock" in the data folder
// ($XDG_DATA_HOME/quivermarsh, by default ~/.local/share/quivermarsh) without XDG_RUNTIME_DIR.
std::filesystem::path default_agent_socket_path();

// A listening agent socket. Closing it removes the socket file only while that file is still
// the one this object created.
class AgentSocket {
 public:
  // Creates the parent folder with mode 0700 when missing and refuses one that is a symbolic
  // link, is owned by another user or is open to group or others; replaces a stale socket file;
  // binds, sets the socket file to 0600 and listens. Fails with kInUse for a live listener at the
  // path. Nothing at the path is deleted unless it is a dead socket.
  static Result<AgentSocket, AgentSocketError> bind(const std::filesystem::path& path);

  AgentSocket(AgentSocket&& other) noexcept;
  AgentSocket& operator=(AgentSocket&& other) noexcept;
  AgentSocket(const AgentSocket&) = delete;
  AgentSocket& operator=(const AgentSocket&) = delete;
  ~AgentSocket();

  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }
  // Closes the socket and removes our socket file; safe to call twice.
  void close();

 private:
  AgentSocket(int fd, std::filesystem::path path, dev_t dev, ino_t ino)
      : fd_(fd), path_(std::move(path)), dev_(dev), ino_(ino) {}
  int fd_ = -1;
  std::filesystem::path path_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

struct PeerCredentials {
  std::optional<std::uint32_t> pid;  // none when the kernel reports 0 (another pid namespace)
  uid_t uid = 0;
};

// The credentials of the process that connected (SO_PEERCRED); nullopt when unavailable.
std::optional<PeerCredentials> peer_credentials(int connected_fd);

}  // namespace qm::ssh
