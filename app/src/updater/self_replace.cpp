/*
 * Replaces a program file by writing the new bytes to a staging folder beside it and renaming the
 * result over the target. The target path therefore names either the old file or the finished new
 * one. Staging owns the temporary names and removes them on each return, while write_staged makes
 * the bytes durable before the rename.
 */
#include "qm/app/updater/self_replace.h"
#include "qm/core/util/fd_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace qm::app {
namespace {

// The staged file and its folder, removed unless the file was renamed away.
class Staging {
 public:
  explicit Staging(std::filesystem::path folder) : folder_(std::move(folder)) {}
  Staging(const Staging&) = delete;
  Staging& operator=(const Staging&) = delete;
  ~Staging() {
    // The file has to go first, because rmdir removes only an empty folder.
    if (!file_.empty())
      ::unlink(file_.c_str());
    ::rmdir(folder_.c_str());
  }
  const std::filesystem::path& folder() const { return folder_; }
  void set_file(std::filesystem::path file) { file_ = std::move(file); }
  void file_moved() { file_.clear(); }

 private:
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

Result<void, ReplaceError> write_staged(const std::filesystem::path& file,
                                        std::span<const std::uint8_t> bytes) {
  // O_EXCL makes the open fail if the name already exists, so existing contents are not
  // overwritten.
  const int fd =
      ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRWXU);
  if (fd < 0)
    return fail(ReplaceError::step(ReplaceError::Kind::kCreate, file, errno));
  // fd_write_all answers its error number itself (EIO when the file takes no more bytes).
  int write_error = fd_write_all(fd, bytes);
  // The mode given to open is narrowed by the umask, so fchmod sets 0755 exactly. The fsync comes
  // before the rename so that the target name does not point at data still waiting to be written.
  if (write_error == 0 && (::fchmod(fd, 0755) != 0 || ::fsync(fd) != 0))
    write_error = errno;
  // The descriptor is closed even after a failed write, but the first error number is the one
  // reported.
  if (::close(fd) != 0 && write_error == 0)
    write_error = errno;
  if (write_error != 0)
    return fail(ReplaceError::step(ReplaceError::Kind::kWrite, file, write_error));
  return {};
}

}  // namespace

bool is_elf_package(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x7F && bytes[1] == 'E' && bytes[2] == 'L' &&
         bytes[3] == 'F';
}

Result<void, ReplaceError> replace_program_file(const std::filesystem::path& target,
                                                std::span<const std::uint8_t> bytes,
                                                const std::function<void()>& before_rename) {
  const std::filesystem::path folder = target.parent_path();
  // A folder beside the target keeps both paths on one filesystem, which rename requires. mkdtemp
  // fills in the X characters inside this string.
  std::string pattern = (folder / ".quivermarsh-update-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    return fail(ReplaceError::staging_folder());
  Staging staging{std::filesystem::path(pattern)};
  const std::filesystem::path file = staging.folder() / target.filename();
  // Registered before writing, so a partly written file is removed too.
  staging.set_file(file);
  QM_TRY(write_staged(file, bytes));
  if (before_rename)
    before_rename();
  if (::rename(file.c_str(), target.c_str()) != 0)
    return fail(ReplaceError::step(ReplaceError::Kind::kReplace, target, errno));
  staging.file_moved();
  // The new program is in place; a folder that cannot be flushed only leaves the rename to
  // the next write-back.
  (void)fd_sync_folder(folder);
  return {};
}

}  // namespace qm::app
