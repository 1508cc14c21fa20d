// Test support: loopback servers run as real programs (sshd, git daemon) in a temporary folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "qm/gitops/process.h"

namespace qm::gitops::testing {

// A free TCP port on 127.0.0.1 (bound once, then released for the server to take).
std::uint16_t free_port();

// A program kept running for the life of the object (killed and reaped at the end).
class Server {
 public:
  Server() = default;
  // Starts the program and waits until it accepts connections on 127.0.0.1:port; false when it
  // cannot be started or ends first (what it wrote to standard error goes to the test's log).
  bool start(const std::filesystem::path& program, std::vector<std::string> args,
             std::uint16_t port);
  std::uint16_t port() const { return port_; }

 private:
  std::optional<Child> child_;
  std::uint16_t port_ = 0;
};

// An unprivileged sshd on loopback with its own host key and authorized_keys, and the client
// key and config git uses to reach it.
struct LocalSshd {
  std::filesystem::path dir;
  std::filesystem::path client_key;
  std::filesystem::path ssh_config;  // client config: identity, batch mode, known_hosts file
  std::filesystem::path known_hosts;
  std::string user;
  Server server;

  // Starts sshd in `dir`; known_hosts is the file OpenSSH must use.
  bool start(const std::filesystem::path& dir, const std::filesystem::path& known_hosts);
  // "ssh://user@127.0.0.1:port/<path>"
  std::string url(const std::filesystem::path& repo) const;
  // Replaces the host key and restarts on the same port.
  bool restart_with_new_host_key();
};

}  // namespace qm::gitops::testing
