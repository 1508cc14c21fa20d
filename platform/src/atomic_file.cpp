#include "qm/platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::platform {
namespace {

FileError os_error(int error) {
  return FileError{std::strerror(error)};
}

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  // Closes now so the caller sees the close's error; the destructor then does nothing.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

Result<void, FileError> write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return os_error(errno);
    }
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return {};
}

}  // namespace

Result<void, FileError> write_file_atomically(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, mode_t mode) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  Fd file(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode));
  if (file.get() < 0)
    return os_error(errno);
  // An existing temporary file keeps its old mode through O_CREAT; set ours.
  if (::fchmod(file.get(), mode) != 0)
    return os_error(errno);
  QM_TRY(write_all(file.get(), bytes));
  if (::fsync(file.get()) != 0)
    return os_error(errno);
  if (file.close() != 0)
    return os_error(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return os_error(errno);
  // The rename itself is durable only once the folder is flushed.
  const std::filesystem::path folder = path.has_parent_path() ? path.parent_path() : ".";
  Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0)
    return os_error(errno);
  if (::fsync(dir.get()) != 0)
    return os_error(errno);
  return {};
}

}  // namespace qm::platform
