#include "qm/app/ssh_files/ssh_config_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "qm/core/crypto/envelope.h"
#include "qm/core/util/fd_write.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/utf8.h"
#include "qm/platform/atomic_file.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// The file a chain of symbolic links at `path` ends at (the path itself when it is no link).
Result<fs::path, SshFileError> resolved_config(fs::path path) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(path, ec)))
      return path;
    const fs::path next = fs::read_symlink(path, ec);
    if (ec)
      return fail(SshFileError::system(ec.value()));
    path = next.is_absolute() ? next : path.parent_path() / next;
  }
  return fail(SshFileError::system(ELOOP));
}

struct ConfigText {
  bool existed = false;
  std::string text;
  mode_t mode = 0600;
};

// An SSH client configuration longer than this is not one we rewrite.
constexpr std::size_t kMaxConfigFile = 16 * 1024 * 1024;

// The configuration at the resolved path: a FIFO or a device there is refused at once rather
// than waited on, and a link that appeared since the path was resolved is not followed.
Result<ConfigText, SshFileError> read_config(const fs::path& path) {
  ConfigText config;
  auto opened = open_regular_file(path, FileLinks::kRefuse);
  if (!opened.ok()) {
    if (opened.error().kind == FileReadError::Kind::kMissing)
      return config;
    return fail(SshFileError::read(opened.error()));
  }
  struct stat st {};
  if (::fstat(opened->get(), &st) == 0)
    config.mode = st.st_mode & 07777;
  auto text = read_open_file(opened->get(), kMaxConfigFile);
  if (!text.ok())
    return fail(SshFileError::read(text.error()));
  config.text = std::move(text).value();
  if (!is_valid_utf8(config.text))
    return fail(SshFileError::not_utf8());
  config.existed = true;
  return config;
}

// Writes the first backup of the configuration; an existing backup is kept as it is.
Result<void, SshFileError> backup_once(const fs::path& backup, const ConfigText& config) {
  const int fd = ::open(backup.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        config.mode & 0700);
  if (fd < 0)
    return errno == EEXIST ? Result<void, SshFileError>() : fail(SshFileError::system(errno));
  if (const int error = fd_write_all(fd, config.text); error != 0) {
    ::close(fd);
    ::unlink(backup.c_str());
    return fail(SshFileError::system(error));
  }
  const bool synced = ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!synced) {
    ::unlink(backup.c_str());
    return fail(SshFileError::system(error));
  }
  return {};
}

}  // namespace

Result<void, SshFileError> ssh_config_block_write(const fs::path& ssh_dir, ssh::ConfigBlock which,
                                                  const std::optional<std::string>& block) {
  QM_TRY_ASSIGN(const fs::path target, resolved_config(ssh_dir / "config"));
  QM_TRY_ASSIGN(const ConfigText config, read_config(target));
  const std::string replaced = ssh::config_with_block(config.text, which, block);
  if (replaced == config.text)
    return {};
  if (config.existed)
    QM_TRY(backup_once(ssh_dir / kSshConfigBackup, config));
  auto written = platform::write_file_atomically(target, core::as_bytes(replaced), config.mode);
  if (!written.ok())
    return fail(SshFileError::write(written.error()));
  return {};
}

bool ssh_config_has_block(const fs::path& ssh_dir, ssh::ConfigBlock which) {
  auto target = resolved_config(ssh_dir / "config");
  if (!target.ok())
    return false;
  auto config = read_config(*target);
  return config.ok() && ssh::config_has_block(config->text, which);
}

Result<void, SshFileError> ssh_dir_create(const fs::path& ssh_dir) {
  std::error_code ec;
  if (fs::is_directory(ssh_dir, ec))
    return {};
  fs::create_directories(ssh_dir.parent_path(), ec);
  if (ec)
    return fail(SshFileError::system(ec.value()));
  if (::mkdir(ssh_dir.c_str(), 0700) != 0 && errno != EEXIST)
    return fail(SshFileError::system(errno));
  if (!fs::is_directory(ssh_dir, ec))
    return fail(SshFileError::system(ENOTDIR));
  return {};
}

}  // namespace qm::app
