// ssh/src/agent/agent_socket.cpp — the socket is private from birth: it is created inside a
// folder only we can enter, so there is no moment in which another user could connect, and no
// umask() (which would race in a threaded program) is needed.
#include "qm/ssh/agent_socket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace qm::ssh {
namespace {

using Kind = AgentSocketError::Kind;

// An empty XDG_DATA_HOME counts as unset. With no HOME either, the result is a path relative to
// the working directory.
std::filesystem::path data_dir() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) {
    return std::filesystem::path(xdg) / "quivermarsh";
  }
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home ? home : "") / ".local/share/quivermarsh";
}

// Creates only the last folder of the path, so its parent must exist. A folder that was already
// there has to pass the same checks as a new one. lstat() does not follow links, so a symbolic
// link is refused as not a folder.
Result<void, AgentSocketError> ensure_private_folder(const std::filesystem::path& dir) {
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
    return AgentSocketError(Kind::kFolderNotCreated, dir, errno);
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0)
    return AgentSocketError(Kind::kFolderNotRead, dir, errno);
  if (!S_ISDIR(st.st_mode))
    return AgentSocketError(Kind::kNotAFolder, dir);
  if (st.st_uid != ::geteuid())
    return AgentSocketError(Kind::kOtherOwner, dir);
  // Any right for group or others refuses the folder: 0700 & 077 is 0 and passes, 0750 & 077 is
  // 050 and does not.
  if ((st.st_mode & 077) != 0)
    return AgentSocketError(Kind::kFolderOpen, dir);
  return {};
}

bool fill_address(const std::filesystem::path& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof(addr));
  addr.sun_family = AF_UNIX;
  const std::string& s = path.native();
  // The closing zero byte must fit as well, so a path exactly as long as sun_path is refused; with
  // the 108 bytes of Linux the longest path is 107.
  if (s.size() >= sizeof(addr.sun_path))
    return false;
  std::memcpy(addr.sun_path, s.c_str(), s.size() + 1);
  return true;
}

enum class Probe { kLive, kDead, kError };

// Whether something listens on the socket file at the address.
Probe probe(const sockaddr_un& addr) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return Probe::kError;
  const int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
  // Saved before close(), which may change errno.
  const int e = errno;
  ::close(fd);
  if (rc == 0)
    return Probe::kLive;
  // A refused connection means the file is there but nobody listens; ENOENT means it vanished
  // since it was seen. Any other error leaves the question open, and the caller then keeps the
  // file.
  return e == ECONNREFUSED || e == ENOENT ? Probe::kDead : Probe::kError;
}

}  // namespace

std::filesystem::path default_agent_socket_path() {
  if (const char* run = std::getenv("XDG_RUNTIME_DIR"); run && *run) {
    return std::filesystem::path(run) / "quivermarsh" / "agent.sock";
  }
  return data_dir() / "agent.sock";
}

// The path length is checked before anything on disk is touched, and the folder before the socket
// file in it. A leftover socket file is replaced only when the probe shows that nothing listens on
// it.
Result<AgentSocket, AgentSocketError> AgentSocket::bind(const std::filesystem::path& path) {
  sockaddr_un addr;
  if (!fill_address(path, addr))
    return AgentSocketError(Kind::kPathTooLong, path);
  QM_TRY(ensure_private_folder(path.parent_path()));

  struct stat st {};
  // A failing lstat() usually means there is no old file; if there is another reason, ::bind()
  // below reports it.
  if (::lstat(path.c_str(), &st) == 0) {
    if (!S_ISSOCK(st.st_mode))
      return AgentSocketError(Kind::kNotASocket, path);
    switch (probe(addr)) {
      case Probe::kLive:
        return AgentSocketError(Kind::kInUse, path);
      case Probe::kError:
        return AgentSocketError(Kind::kProbeFailed, path, errno);
      case Probe::kDead:
        // The stale file has to go, because ::bind() fails on a path that exists. ENOENT is fine:
        // someone else removed it first.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT)
          return AgentSocketError(Kind::kStaleKept, path, errno);
        break;
    }
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0)
    return AgentSocketError(Kind::kSystem, path, errno);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0) {
    const int e = errno;
    ::close(fd);
    // The path was free a moment ago, so another program created it in between.
    if (e == EADDRINUSE)
      return AgentSocketError(Kind::kInUse, path);
    return AgentSocketError(Kind::kSystem, path, e);
  }
  struct stat mine {};
  // Until listen() succeeds clients are refused, so the mode is in place before the first one can
  // connect. The lstat() records the device and inode by which close() later knows its own file.
  if (::chmod(path.c_str(), 0600) != 0 || ::lstat(path.c_str(), &mine) != 0 ||
      ::listen(fd, 128) != 0) {
    const int e = errno;
    ::close(fd);
    ::unlink(path.c_str());
    return AgentSocketError(Kind::kSystem, path, e);
  }
  return AgentSocket(fd, path, mine.st_dev, mine.st_ino);
}

// The source is left with descriptor -1, so its destructor neither closes the socket nor removes
// the file.
AgentSocket::AgentSocket(AgentSocket&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), path_(std::move(o.path_)), dev_(o.dev_), ino_(o.ino_) {}

AgentSocket& AgentSocket::operator=(AgentSocket&& o) noexcept {
  if (this != &o) {
    // Releases the socket held so far, file included, before its path and inode are overwritten.
    close();
    fd_ = std::exchange(o.fd_, -1);
    path_ = std::move(o.path_);
    dev_ = o.dev_;
    ino_ = o.ino_;
  }
  return *this;
}

AgentSocket::~AgentSocket() {
  close();
}

// Can be called again without effect, as fd_ is -1 after the first call.
void AgentSocket::close() {
  if (fd_ < 0)
    return;
  ::close(fd_);
  fd_ = -1;
  // Another agent may have replaced the file since; only our own socket file is removed.
  struct stat st {};
  if (::lstat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_) {
    ::unlink(path_.c_str());
  }
}

// The kernel records these credentials when the client connects, so they describe the process that
// connected, even if it has passed the descriptor on. A pid of 0, as for a process outside our pid
// namespace, leaves `pid` unset while the uid still counts.
std::optional<PeerCredentials> peer_credentials(int fd) {
  ucred cred{};
  socklen_t len = sizeof(cred);
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof(cred)) {
    return std::nullopt;
  }
  PeerCredentials out;
  if (cred.pid > 0)
    out.pid = static_cast<std::uint32_t>(cred.pid);
  out.uid = cred.uid;
  return out;
}

}  // namespace qm::ssh
