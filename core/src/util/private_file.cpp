#include "qm/core/util/private_file.h"
#include "qm/core/util/unique_fd.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qm {
namespace {

constexpr mode_t kPrivateFileMode = 0600;
constexpr mode_t kPrivateFolderMode = 0700;

PrivateFileError os_failure(const std::filesystem::path& path, int error) {
  return {PrivateFileError::Kind::kSystem, path, error};
}

// A link at the path is refused by name: following it would write wherever it points.
PrivateFileError wrong_kind(const std::filesystem::path& path, bool want_folder) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
    return {PrivateFileError::Kind::kLink, path};
  return {want_folder ? PrivateFileError::Kind::kNotAFolder : PrivateFileError::Kind::kNotAFile,
          path};
}

// Sets the mode through the open descriptor, so a path swapped after the open is not touched.
// Entries of other owners keep theirs (chmod would fail, and narrowing them is not ours to do).
Result<void, PrivateFileError> narrow_mode(const std::filesystem::path& path, const UniqueFd& fd,
                                           mode_t mode, bool want_folder) {
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return fail(os_failure(path, errno));
  if (want_folder ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
    return fail(wrong_kind(path, want_folder));
  if (info.st_uid == ::geteuid() && (info.st_mode & 07777) != mode && ::fchmod(fd.get(), mode))
    return fail(os_failure(path, errno));
  return {};
}

}  // namespace

std::string PrivateFileError::text() const {
  switch (kind_) {
    case Kind::kLink:
      return path_.string() + ": a symbolic link stands here; it is not followed";
    case Kind::kNotAFile:
      return path_.string() + ": not a regular file";
    case Kind::kNotAFolder:
      return path_.string() + ": not a folder";
    case Kind::kSystem:
      break;
  }
  return path_.string() + ": " + std::strerror(errno_);
}

Result<void, PrivateFileError> ensure_private_file(const std::filesystem::path& path) {
  // O_CREAT with O_NOFOLLOW refuses a link at the path, dangling or not; the umask may narrow
  // the created mode further, never widen it, and fchmod then sets it exactly.
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC,
                           kPrivateFileMode));
  if (fd.get() < 0) {
    const int error = errno;
    struct stat info {};
    const bool other_kind = ::lstat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode);
    return fail(other_kind ? wrong_kind(path, false) : os_failure(path, error));
  }
  return narrow_mode(path, fd, kPrivateFileMode, false);
}

Result<void, PrivateFileError> ensure_private_folder(const std::filesystem::path& path) {
  if (::mkdir(path.c_str(), kPrivateFolderMode) != 0 && errno != EEXIST)
    return fail(os_failure(path, errno));
  const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (fd.get() < 0)
    return fail(errno == ELOOP || errno == ENOTDIR ? wrong_kind(path, true)
                                                   : os_failure(path, errno));
  return narrow_mode(path, fd, kPrivateFolderMode, true);
}

}  // namespace qm
