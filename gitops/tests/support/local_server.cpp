// Test support: loopback servers.
#include "support/local_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "support/test_env.h"

namespace qm::gitops::testing {

namespace fs = std::filesystem;

std::uint16_t free_port() {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  ::getsockname(s, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(s);
  return ntohs(addr.sin_port);
}

namespace {

bool accepts_connections(std::uint16_t port) {
  int s = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  ::close(s);
  return ok;
}

// Everything the ended server wrote to its standard error, for the test's log.
void report_early_exit(const fs::path& program, Child& child) {
  std::string err;
  char buf[512];
  ssize_t n;
  while ((n = ::read(child.stderr_fd().get(), buf, sizeof buf)) > 0)
    err.append(buf, static_cast<std::size_t>(n));
  std::fprintf(stderr, "%s ended before it listened: %s\n", program.c_str(), err.c_str());
}

}  // namespace

bool Server::start(const fs::path& program, std::vector<std::string> args, std::uint16_t port) {
  SpawnRequest r;
  r.program = program;
  r.args = std::move(args);
  r.env = Environment::inherited();
  auto child = Child::spawn(std::move(r));
  if (!child)
    return false;
  child_.emplace(std::move(child).value());
  port_ = port;
  // A loaded machine can take long to start a server: wait until it listens or has ended,
  // however long that takes; the test's own time-out ends a wait that never does.
  while (!accepts_connections(port)) {
    auto ended = child_->try_wait();
    if (!ended || ended->has_value()) {
      // Only an ended server's pipe reaches its end; one whose state is unknown is not read.
      if (ended)
        report_early_exit(program, *child_);
      child_.reset();
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

bool LocalSshd::start(const fs::path& d, const fs::path& kh) {
  dir = d;
  known_hosts = kh;
  client_key = dir / "id_client";
  ssh_config = dir / "ssh_config";
  const passwd* pw = ::getpwuid(::getuid());
  user = pw ? pw->pw_name : "root";
  fs::create_directories(dir);
  // Run as root, sshd refuses to start without its privilege separation folder, which the
  // system's own sshd service would otherwise have made at boot.
  if (::geteuid() == 0)
    fs::create_directories("/run/sshd");
  if (!shell_ok("ssh-keygen -q -t ed25519 -N '' -f '" + (dir / "host_key").string() + "'"))
    return false;
  if (!shell_ok("ssh-keygen -q -t ed25519 -N '' -f '" + client_key.string() + "'"))
    return false;
  fs::copy_file(client_key.string() + ".pub", dir / "authorized_keys");
  const std::uint16_t port = free_port();
  write_file(dir / "sshd_config",
             "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " +
                 (dir / "host_key").string() + "\nAuthorizedKeysFile " +
                 (dir / "authorized_keys").string() +
                 "\nUsePAM no\nStrictModes no\nPasswordAuthentication no\n"
                 "KbdInteractiveAuthentication no\nPermitRootLogin prohibit-password\nPidFile " +
                 (dir / "sshd.pid").string() + "\nLogLevel ERROR\n");
  write_file(ssh_config, "Host *\n  IdentityFile " + client_key.string() +
                             "\n  IdentitiesOnly yes\n  BatchMode yes\n"
                             "  StrictHostKeyChecking yes\n  UserKnownHostsFile " +
                             known_hosts.string() + "\n  GlobalKnownHostsFile /dev/null\n");
  return server.start("/usr/sbin/sshd", {"-D", "-e", "-f", (dir / "sshd_config").string()}, port);
}

std::string LocalSshd::url(const fs::path& repo) const {
  return "ssh://" + user + "@127.0.0.1:" + std::to_string(server.port()) + repo.string();
}

bool LocalSshd::restart_with_new_host_key() {
  const std::uint16_t port = server.port();
  server = Server();
  fs::remove(dir / "host_key");
  fs::remove(dir / "host_key.pub");
  if (!shell_ok("ssh-keygen -q -t ed25519 -N '' -f '" + (dir / "host_key").string() + "'"))
    return false;
  return server.start("/usr/sbin/sshd", {"-D", "-e", "-f", (dir / "sshd_config").string()}, port);
}

}  // namespace qm::gitops::testing
