// testing/sshd_peer.h — a real OpenSSH server on a free loopback port for the tests that log in
// with ssh: its own host key and authorized_keys, no PAM, no passwords, in the foreground, ended
// with the object. sshd needs root (its privilege separation) and its absolute path.
#pragma once

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "qm/testing/files.h"
#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::test {

// A free loopback port, for sshd to listen on.
inline int free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof(addr);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class Sshd {
 public:
  // Serves the keys of `authorized` (authorized_keys lines), kept in the folder `t` with the
  // host key; the file is readable by every user, so that sshd can read it for any account.
  Sshd(const TempDir& t, const std::string& authorized) {
    write_file(t / "authorized_keys", authorized);
    std::filesystem::permissions(t / "authorized_keys", std::filesystem::perms(0644));
    run_program({"ssh-keygen", "-q", "-t", "ed25519", "-N", "", "-f", (t / "hostkey").string()});
    std::error_code ignored;
    std::filesystem::create_directories("/run/sshd", ignored);  // its privilege separation
    port_ = free_port();
    int err[2];
    if (::pipe(err) != 0)
      return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(err[1], 2);
      ::close(err[0]);
      const std::string port = "Port=" + std::to_string(port_);
      const std::string host_key = "HostKey=" + (t / "hostkey").string();
      const std::string auth = "AuthorizedKeysFile=" + (t / "authorized_keys").string();
      const std::string pid_file = "PidFile=" + (t / "sshd.pid").string();
      ::execl("/usr/sbin/sshd", "/usr/sbin/sshd", "-D", "-e", "-f", "/dev/null", "-o", port.c_str(),
              "-o", "ListenAddress=127.0.0.1", "-o", host_key.c_str(), "-o", auth.c_str(), "-o",
              pid_file.c_str(), "-o", "UsePAM=no", "-o", "StrictModes=no", "-o",
              "PasswordAuthentication=no", "-o", "KbdInteractiveAuthentication=no",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(err[1]);
    // sshd says when it listens; read its log until then (or until it ends).
    std::string log;
    char buf[512];
    ssize_t n;
    while (log.find("Server listening") == std::string::npos &&
           (n = ::read(err[0], buf, sizeof(buf))) > 0) {
      log.append(buf, static_cast<std::size_t>(n));
    }
    listening_ = log.find("Server listening") != std::string::npos;
    log_fd_ = err[0];
  }
  ~Sshd() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      ::waitpid(pid_, nullptr, 0);
    }
    if (log_fd_ >= 0)
      ::close(log_fd_);
  }
  Sshd(const Sshd&) = delete;
  Sshd& operator=(const Sshd&) = delete;

  bool listening() const { return listening_; }
  int port() const { return port_; }

 private:
  pid_t pid_ = -1;
  int port_ = 0;
  int log_fd_ = -1;
  bool listening_ = false;
};

}  // namespace qm::test
