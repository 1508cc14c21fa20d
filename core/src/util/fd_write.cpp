#include "qm/core/util/fd_write.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "qm/core/util/unique_fd.h"

namespace qm {

namespace {

// Hands `bytes` to `put` (a write or a send of at most what it is given) until all are taken;
// an interrupted call is repeated. 0, or the errno of the failure (EIO when nothing was taken).
template <typename Put>
int put_all(std::span<const std::uint8_t> bytes, Put put) {
  while (!bytes.empty()) {
    const ssize_t n = put(bytes);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return errno;
    if (n == 0)
      return EIO;
    bytes = bytes.subspan(static_cast<std::size_t>(n));
  }
  return 0;
}

}  // namespace

int fd_write_all(int fd, std::span<const std::uint8_t> bytes) {
  return put_all(bytes, [fd](auto rest) { return ::write(fd, rest.data(), rest.size()); });
}

int fd_write_all(int fd, std::string_view text) {
  return fd_write_all(fd,
                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

int fd_send_all(int fd, std::span<const std::uint8_t> bytes) {
  return put_all(bytes,
                 [fd](auto rest) { return ::send(fd, rest.data(), rest.size(), MSG_NOSIGNAL); });
}

int fd_sync_folder(const std::filesystem::path& folder) {
  const UniqueFd dir(
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid())
    return errno;
  return ::fsync(dir.get()) == 0 ? 0 : errno;
}

}  // namespace qm
