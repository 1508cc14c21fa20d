#include "qm/platform/atomic_file.h"
#include "qm/core/util/fd_write.h"
#include "qm/core/util/replace_target.h"
#include "qm/core/util/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm::platform {

std::string FileError::text() const {
  switch (kind_) {
    case Kind::kOtherOwner:
      return "文件不属于当前用户";
    case Kind::kNotRegular:
      return std::string(kNotRegularFileText);
    case Kind::kSystem:
      break;
  }
  return std::strerror(errno_);
}

namespace {

// Removes the temporary file unless the write completed.
class TempGuard {
 public:
  explicit TempGuard(const std::filesystem::path& path) : path_(path) {}
  TempGuard(const TempGuard&) = delete;
  TempGuard& operator=(const TempGuard&) = delete;
  ~TempGuard() {
    if (!done_)
      ::unlink(path_.c_str());
  }
  void done() { done_ = true; }

 private:
  const std::filesystem::path& path_;
  bool done_ = false;
};

// Writes through `temp`, opened with `flags`; the mode and the owner are settled before any
// byte is written.
Result<void, FileError> write_through(const std::filesystem::path& path,
                                      std::span<const std::uint8_t> bytes, mode_t mode,
                                      const std::filesystem::path& temp, int flags) {
  UniqueFd file(::open(temp.c_str(), flags | O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, mode));
  if (file.get() < 0)
    return FileError::system(errno);
  TempGuard guard(temp);
  struct stat st {};
  if (::fstat(file.get(), &st) != 0)
    return FileError::system(errno);
  if (st.st_uid != ::geteuid())
    return FileError::other_owner();
  // An existing temporary file keeps its old mode through O_CREAT; set ours.
  if (::fchmod(file.get(), mode) != 0)
    return FileError::system(errno);
  if (const int error = fd_write_all(file.get(), bytes); error != 0)
    return FileError::system(error);
  if (::fsync(file.get()) != 0)
    return FileError::system(errno);
  if (file.close() != 0)
    return FileError::system(errno);
  if (::rename(temp.c_str(), path.c_str()) != 0)
    return FileError::system(errno);
  guard.done();
  // The rename itself is durable only once the folder is flushed.
  if (const int error = fd_sync_folder(path.parent_path()); error != 0)
    return FileError::system(error);
  return {};
}

}  // namespace

Result<void, FileError> write_file_atomically(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, mode_t mode) {
  std::filesystem::path temp = path;
  temp += ".tmp";
  return write_through(path, bytes, mode, temp, O_TRUNC);
}

Result<void, FileError> write_file_atomically(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, mode_t mode,
                                              const std::filesystem::path& temp) {
  return write_through(path, bytes, mode, temp, O_TRUNC);
}

Result<void, FileError> write_private_file(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes, mode_t mode) {
  // The user may have chosen a device or a FIFO another program reads; a rename would put the
  // key in its place for every later opener.
  if (!check_replace_target(path).ok())
    return FileError::not_regular();
  std::uint8_t noise[8];
  if (::getentropy(noise, sizeof noise) != 0)
    return FileError::system(errno);
  static constexpr char kHex[] = "0123456789abcdef";
  std::string name = "." + path.filename().string() + ".";
  for (const std::uint8_t b : noise) {
    name.push_back(kHex[b >> 4]);
    name.push_back(kHex[b & 15]);
  }
  name += ".tmp";
  // O_EXCL: a file of the user's that happens to bear the name is never truncated.
  return write_through(path, bytes, mode, path.parent_path() / name, O_EXCL);
}

}  // namespace qm::platform
