#include "qm/core/util/file_read.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>

#include "qm/core/util/secure_memory.h"
#include "qm/core/util/unique_fd.h"

namespace qm {
namespace {

FileReadError os_failure(int error) {
  return {error == ENOENT ? FileReadError::Kind::kMissing : FileReadError::Kind::kIo, error};
}

// Appends the file's bytes to `out` through a buffer that is wiped however this returns.
template <class Out, class Append>
Result<Out, FileReadError> read_into(const std::filesystem::path& path, std::size_t max_bytes,
                                     Append append) {
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0)
    return os_failure(errno);
  Out out;
  std::size_t size = 0;
  std::array<char, 65536> chunk;
  ScrubOnExit scrub{chunk};
  for (;;) {
    // One byte more than the cap allows is enough to tell that the file is too long.
    const std::size_t room = max_bytes - size;
    const std::size_t want = room < chunk.size() ? room + 1 : chunk.size();
    const ssize_t n = ::read(fd.get(), chunk.data(), want);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0)
      return os_failure(errno);
    if (n == 0)
      return out;
    const auto got = static_cast<std::size_t>(n);
    if (got > room)
      return FileReadError{FileReadError::Kind::kTooLarge, 0};
    append(out, chunk.data(), got);
    size += got;
  }
}

}  // namespace

std::string FileReadError::text() const {
  if (kind == Kind::kTooLarge)
    return "文件过大";
  return std::error_code(os_error, std::system_category()).message();
}

Result<std::string, FileReadError> read_whole_file(const std::filesystem::path& path,
                                                   std::size_t max_bytes) {
  return read_into<std::string>(
      path, max_bytes,
      [](std::string& out, const char* data, std::size_t n) { out.append(data, n); });
}

Result<std::vector<std::uint8_t>, FileReadError> read_whole_file_bytes(
    const std::filesystem::path& path, std::size_t max_bytes) {
  return read_into<std::vector<std::uint8_t>>(
      path, max_bytes, [](std::vector<std::uint8_t>& out, const char* data, std::size_t n) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
        out.insert(out.end(), bytes, bytes + n);
      });
}

Result<SecretString, FileReadError> read_secret_file(const std::filesystem::path& path,
                                                     std::size_t max_bytes) {
  return read_into<SecretString>(path, max_bytes,
                                 [](SecretString& out, const char* data, std::size_t n) {
                                   out.append(std::string_view(data, n));
                                 });
}

}  // namespace qm
