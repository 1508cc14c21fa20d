/*
 * Overwrites regular files with random bytes and then deletes them. For each path the order is
 * open, check, overwrite, flush, close, unlink; an error at any step ends the work on that path,
 * and before the unlink this leaves the name in place. Paths are handled independently, and each
 * gets a result with or without an error text.
 */
#include "qm/app/files/shred_commands.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "qm/app/command/path_args.h"
#include "qm/core/crypto/random.h"

namespace qm::app {
namespace {

constexpr std::size_t kShredBlock = 64 * 1024;

// Closes the descriptor on each early return; copying is ruled out because two owners would close
// it twice.
class ShredFd {
 public:
  explicit ShredFd(int fd) : fd_(fd) {}
  ShredFd(const ShredFd&) = delete;
  ShredFd& operator=(const ShredFd&) = delete;
  ~ShredFd() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  int get() const { return fd_; }
  // Gives up ownership, so the caller can check the result of close and the destructor does
  // nothing.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// Writes over the given length in place, with fresh random bytes per block. A length of 150000
// takes blocks of 65536, 65536 and 18928 bytes; a length of 0 writes nothing.
Result<void, ShredError> overwrite(int fd, std::uint64_t length) {
  std::array<std::uint8_t, kShredBlock> block{};
  std::uint64_t offset = 0;
  while (offset < length) {
    if (!core::random_fill(block).ok())
      return ShredError::random_unavailable();
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(length - offset, kShredBlock));
    std::size_t written = 0;
    while (written < size) {
      const ssize_t n = ::pwrite(fd, block.data() + written, size - written,
                                 static_cast<off_t>(offset + written));
      if (n < 0 && errno == EINTR)
        continue;
      // A write of 0 bytes sets no errno and would loop forever if retried, so it is reported as
      // EIO.
      if (n <= 0)
        return ShredError::system(n < 0 ? errno : EIO);
      written += static_cast<std::size_t>(n);
    }
    offset += size;
  }
  return {};
}

}  // namespace

std::string ShredError::text() const {
  switch (kind_) {
    case Kind::kNotRegularFile:
      return std::string{kNotRegularFile};
    case Kind::kRandomUnavailable:
      return std::string{kRandomUnavailable};
    case Kind::kSystem:
      break;
  }
  return "粉碎失败：" + std::string(std::strerror(errno_));
}

Result<void, ShredError> shred_file(const std::filesystem::path& path) {
  // Without O_TRUNC the file keeps its length, which the overwriting needs. O_NONBLOCK keeps the
  // open from waiting on a FIFO.
  const int opened =
      ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (opened < 0) {
    // A link (ELOOP), a folder (EISDIR) or a FIFO without reader (ENXIO) is refused by the
    // open itself; what it is decides the text, not how the open failed.
    const int error = errno;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
      return ShredError::not_regular_file();
    return ShredError::system(error);
  }
  ShredFd fd(opened);
  struct stat st {};
  // Asks the open descriptor rather than the path, so type and size belong to the file that is
  // written.
  if (::fstat(fd.get(), &st) != 0)
    return ShredError::system(errno);
  if (!S_ISREG(st.st_mode))
    return ShredError::not_regular_file();
  QM_TRY(overwrite(fd.get(), static_cast<std::uint64_t>(st.st_size)));
  // Must come before the unlink: the system may discard unwritten pages of a deleted file, and the
  // random bytes would never reach the disk.
  if (::fsync(fd.get()) != 0)
    return ShredError::system(errno);
  if (::close(fd.release()) != 0)
    return ShredError::system(errno);
  if (::unlink(path.c_str()) != 0)
    return ShredError::system(errno);
  return {};
}

Result<std::vector<ShredResult>, CmdError> file_shred(std::vector<std::string> paths) {
  // An unacceptable list is refused as a whole, before any file is touched.
  QM_TRY(path_list_arg(paths));
  std::vector<ShredResult> results;
  results.reserve(paths.size());
  for (std::string& path : paths) {
    auto shredded = shred_file(path);
    results.push_back(
        {std::move(path), shredded.ok() ? std::nullopt : std::optional(shredded.error().text())});
  }
  return results;
}

}  // namespace qm::app
