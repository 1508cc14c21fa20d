#include "qm/core/util/file_read.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "qm/core/util/secure_memory.h"

namespace qm {
namespace {

using Kind = FileReadError::Kind;

FileReadError os_failure(int error) {
  return {error == ENOENT ? Kind::kMissing : Kind::kIo, error};
}

FileReadError not_a_file() {
  return {Kind::kNotFile, 0};
}

Result<void, FileReadError> check_regular(int fd, std::size_t max_bytes) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return os_failure(errno);
  if (!S_ISREG(st.st_mode))
    return not_a_file();
  // The size the file claims is enough to refuse it; one that claims less (a /proc entry
  // claims 0) is still read only up to the cap.
  if (static_cast<std::uint64_t>(st.st_size) > max_bytes)
    return FileReadError{Kind::kTooLarge, 0};
  return {};
}

// Appends the file's bytes to `out` through a buffer that is wiped however this returns.
template <class Out, class Append>
Result<Out, FileReadError> read_into(int fd, std::size_t max_bytes, Append append) {
  QM_TRY(check_regular(fd, max_bytes));
  Out out;
  std::size_t size = 0;
  std::array<char, 65536> chunk;
  ScrubOnExit scrub{chunk};
  for (;;) {
    // One byte more than the cap allows is enough to tell that the file is too long.
    const std::size_t room = max_bytes - size;
    const std::size_t want = room < chunk.size() ? room + 1 : chunk.size();
    const ssize_t n = ::read(fd, chunk.data(), want);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return os_failure(errno);
    if (n == 0)
      return out;
    const auto got = static_cast<std::size_t>(n);
    if (got > room)
      return FileReadError{Kind::kTooLarge, 0};
    append(out, chunk.data(), got);
    size += got;
  }
}

template <class Out, class Append>
Result<Out, FileReadError> read_path_into(const std::filesystem::path& path, std::size_t max_bytes,
                                          FileLinks links, Append append) {
  QM_TRY_ASSIGN(const UniqueFd fd, open_regular_file(path, links));
  return read_into<Out>(fd.get(), max_bytes, append);
}

void append_text(std::string& out, const char* data, std::size_t n) {
  out.append(data, n);
}

void append_bytes(std::vector<std::uint8_t>& out, const char* data, std::size_t n) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  out.insert(out.end(), bytes, bytes + n);
}

void append_secret_text(SecretString& out, const char* data, std::size_t n) {
  out.append(std::string_view(data, n));
}

void append_secret_bytes(SecretBytes& out, const char* data, std::size_t n) {
  out.append({reinterpret_cast<const std::uint8_t*>(data), n});
}

}  // namespace

std::string FileReadError::text() const {
  switch (kind) {
    case Kind::kNotFile:
      return "不是文件";
    case Kind::kTooLarge:
      return "文件过大";
    case Kind::kMissing:
    case Kind::kIo:
      break;
  }
  return std::error_code(os_error, std::system_category()).message();
}

Result<UniqueFd, FileReadError> open_regular_file(const std::filesystem::path& path,
                                                  FileLinks links) {
  const int flags =
      O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (links == FileLinks::kRefuse ? O_NOFOLLOW : 0);
  UniqueFd fd(::open(path.c_str(), flags));
  if (!fd.valid()) {
    // O_NOFOLLOW answers a link with ELOOP; a link refused is a path that names no file.
    const int error = errno;
    struct stat st {};
    if (error == ELOOP && links == FileLinks::kRefuse && ::lstat(path.c_str(), &st) == 0 &&
        S_ISLNK(st.st_mode))
      return not_a_file();
    // A FIFO or socket that cannot be opened this way is still no file.
    if (error == ENXIO || error == EOPNOTSUPP)
      return not_a_file();
    return os_failure(error);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0)
    return os_failure(errno);
  if (!S_ISREG(st.st_mode))
    return not_a_file();
  return fd;
}

Result<std::string, FileReadError> read_whole_file(const std::filesystem::path& path,
                                                   std::size_t max_bytes, FileLinks links) {
  return read_path_into<std::string>(path, max_bytes, links, append_text);
}

Result<std::vector<std::uint8_t>, FileReadError> read_whole_file_bytes(
    const std::filesystem::path& path, std::size_t max_bytes, FileLinks links) {
  return read_path_into<std::vector<std::uint8_t>>(path, max_bytes, links, append_bytes);
}

Result<SecretString, FileReadError> read_secret_file(const std::filesystem::path& path,
                                                     std::size_t max_bytes, FileLinks links) {
  return read_path_into<SecretString>(path, max_bytes, links, append_secret_text);
}

Result<std::string, FileReadError> read_open_file(int fd, std::size_t max_bytes) {
  return read_into<std::string>(fd, max_bytes, append_text);
}

Result<SecretBytes, FileReadError> read_open_secret_file(int fd, std::size_t max_bytes) {
  return read_into<SecretBytes>(fd, max_bytes, append_secret_bytes);
}

}  // namespace qm
