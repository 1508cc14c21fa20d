/*
 * Turns a repository-relative path into a checked target, reads the file there together with its
 * hash, mode and time, and replaces it through a temporary sibling. secret_path_guard comes first:
 * it yields the segments that secret_file_read and secret_file_write then walk, one directory
 * descriptor at a time. What the guard saw on disk may have changed by then, so both walks refuse
 * links again through their open flags. A write is flushed, compared with the hash the caller
 * expects, renamed over the target and made durable by flushing the folder.
 */
#include "qm/app/secrets/secret_file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "qm/core/util/fd_write.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/sha256.h"
#include "qm/core/util/unique_fd.h"
#include "qm/gitops/git_error.h"
#include "qm/gitops/process.h"
#include "qm/gitops/tree_scan.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// O_NOFOLLOW only covers the last component of a path. The walks open one segment per call, so
// with these flags it covers each folder below the repository.
constexpr int kDirFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

std::string os_text(int error) {
  return std::strerror(error);
}

// Bytes from 0x80 up pass, so UTF-8 names work. The parameter has to be unsigned: as negative
// chars those bytes would fall below 0x20 and be refused.
bool unsafe_byte(unsigned char c) {
  return c < 0x20 || c == 0x7f || c == ':' || c == '\\';
}

// Inspects the entry itself, not what it points to; a failed lookup counts as no link. The call
// may overwrite errno, so save that first.
bool is_link_at(int dir, const std::string& name) {
  struct stat st {};
  return fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// The relative path's text for messages, rebuilt from the segments.
std::string relative_text(const SecretTarget& t) {
  std::string out;
  for (const std::string& s : t.segments) {
    if (!out.empty())
      out += '/';
    out += s;
  }
  return out;
}

// A missing file and an I/O error both leave the switch and keep their system error number.
SecretFileError read_failure(const FileReadError& error) {
  switch (error.kind) {
    case FileReadError::Kind::kNotFile:
      return SecretFileError::not_regular();
    case FileReadError::Kind::kTooLarge:
      return SecretFileError::too_large();
    case FileReadError::Kind::kMissing:
    case FileReadError::Kind::kIo:
      break;
  }
  return SecretFileError::read_failed(error.os_error);
}

// Reads the whole regular file behind the descriptor, at most the limit; a file that grows past
// the limit while it is read is refused like a large one.
Result<DiskSecretFile, SecretFileError> read_open_file(int fd) {
  // Metadata and content come from the same descriptor, so they describe one file even if the name
  // is replaced meanwhile.
  struct stat st {};
  if (fstat(fd, &st) != 0)
    return fail(SecretFileError::read_failed(errno));
  auto content = read_open_secret_file(fd, kSecretFileLimit);
  if (!content.ok())
    return fail(read_failure(content.error()));
  DiskSecretFile file;
  // The hash has to be taken before the next line moves the content away.
  file.sha256 = sha256_hex(content->view());
  file.content = std::move(content).value();
  // Keeps the nine permission bits and drops the file type, setuid, setgid and sticky bits:
  // 0100640 becomes 0640.
  file.mode = static_cast<std::uint32_t>(st.st_mode & 0777);
  // Whole milliseconds: 12 s and 345,678,901 ns give 12,345.
  file.modified_ms = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000 +
                     static_cast<std::int64_t>(st.st_mtim.tv_nsec / 1'000'000);
  return file;
}

// The open repository folder; the folder itself may be reached through a link.
Result<UniqueFd, int> open_repo(const fs::path& dir) {
  UniqueFd fd(open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid())
    return fail(errno);
  return fd;
}

// The sha256 of the file that stands at the name now, or none when nothing does.
Result<std::optional<std::string>, std::string> current_sha(int dir, const std::string& name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO that has no writer. A link at the name makes
  // the open fail with an error other than ENOENT, so it is reported and not mistaken for an
  // absent file.
  UniqueFd fd(openat(dir, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT)
      return std::optional<std::string>();
    return fail("写入失败：" + os_text(errno));
  }
  auto read = read_open_file(fd.get());
  if (!read.ok())
    return fail(read.error().text());
  return std::optional<std::string>(read->sha256);
}

// For the name "a.env", process 42 and a nanosecond part of 7 this gives ".a.env.qm-42-7.tmp". The
// name is only likely to be unique; the O_EXCL open in secret_file_write turns a clash into an
// error.
std::string temp_name(const std::string& name) {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const auto nanos =
      since_epoch.count() < 0
          ? 0
          : std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count() %
                1'000'000'000;
  return "." + name + ".qm-" + std::to_string(getpid()) + "-" + std::to_string(nanos) + ".tmp";
}

// The false says that the failure is not a concurrent edit, so the caller should not take it for
// one.
SecretWriteError write_refused(std::string text) {
  return {false, std::move(text)};
}

}  // namespace

fs::path SecretTarget::full() const {
  fs::path p = repo_dir;
  for (const std::string& s : segments)
    p /= s;
  return p;
}

// Checks the text first, then the disk. "a//b" and "a/" fail on an empty segment, "a/../b" on the
// "..".
Result<SecretTarget, SecretFileError> secret_path_guard(const fs::path& repo_dir,
                                                        std::string_view relative) {
  if (relative.empty() || relative.front() == '/')
    return fail(SecretFileError::unsafe_path(relative));
  for (const char c : relative)
    if (unsafe_byte(static_cast<unsigned char>(c)))
      return fail(SecretFileError::unsafe_path(relative));
  SecretTarget target{repo_dir, {}};
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = relative.find('/', start);
    // Without a further slash the length is far past the end and substr clamps it to the rest. For
    // "conf/.env" the first slash is at 4, giving "conf"; start becomes 5 and the last segment is
    // ".env".
    const std::string_view seg = relative.substr(start, slash - start);
    if (seg.empty() || seg == "." || seg == "..")
      return fail(SecretFileError::unsafe_path(relative));
    target.segments.emplace_back(seg);
    if (slash == std::string_view::npos)
      break;
    start = slash + 1;
  }
  // Look at what exists, one folder descriptor at a time; what cannot be inspected passes.
  auto repo = open_repo(repo_dir);
  if (!repo.ok())
    return target;
  UniqueFd dir = std::move(repo).value();
  for (std::size_t i = 0; i < target.segments.size(); ++i) {
    const std::string& seg = target.segments[i];
    struct stat st {};
    if (fstatat(dir.get(), seg.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
      break;
    // Tested before the last-segment case, so a link is refused as the file name as well as in a
    // parent folder.
    if (S_ISLNK(st.st_mode))
      return fail(SecretFileError::through_link(relative));
    const bool last = i + 1 == target.segments.size();
    if (last) {
      if (S_ISDIR(st.st_mode))
        return fail(SecretFileError::folder(relative));
      break;
    }
    // A plain file in the middle of the path passes here; the O_DIRECTORY open of a later read or
    // write fails on it.
    if (!S_ISDIR(st.st_mode))
      break;
    UniqueFd next(openat(dir.get(), seg.c_str(), kDirFlags));
    if (!next.valid())
      break;
    dir = std::move(next);
  }
  return target;
}

// An empty optional means that the file, one of its folders or the repository folder does not
// exist. Other failures, including a link or a plain file in place of a folder, are errors, so
// they can't be taken for a deletion.
Result<std::optional<DiskSecretFile>, SecretFileError> secret_file_read(
    const SecretTarget& target) {
  auto repo = open_repo(target.repo_dir);
  if (!repo.ok()) {
    if (repo.error() == ENOENT)
      return std::optional<DiskSecretFile>();
    return fail(SecretFileError::read_failed(repo.error()));
  }
  UniqueFd dir = std::move(repo).value();
  // Stops before the last segment, which is opened as the file. The segments must not be empty,
  // which holds for a target from secret_path_guard.
  for (std::size_t i = 0; i + 1 < target.segments.size(); ++i) {
    UniqueFd next(openat(dir.get(), target.segments[i].c_str(), kDirFlags));
    if (!next.valid()) {
      if (errno == ENOENT)
        return std::optional<DiskSecretFile>();
      return fail(SecretFileError::read_failed(errno));
    }
    dir = std::move(next);
  }
  UniqueFd fd(openat(dir.get(), target.segments.back().c_str(),
                     O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    if (errno == ENOENT)
      return std::optional<DiskSecretFile>();
    return fail(SecretFileError::read_failed(errno));
  }
  auto file = read_open_file(fd.get());
  if (!file.ok())
    return fail(std::move(file).error());
  return std::optional<DiskSecretFile>(std::move(file).value());
}

// Succeeds only on a clear yes from git; a failed query is an error of its own and does not count
// as ignored.
Result<void, SecretFileError> secret_ignore_check(const fs::path& repo_dir,
                                                  std::string_view relative) {
  auto ignored = gitops::git_is_ignored(repo_dir, relative);
  if (!ignored.ok())
    return fail(SecretFileError::ignore_unknown(gitops::git_error_cause(ignored.error())));
  if (!ignored.value())
    return fail(SecretFileError::not_ignored());
  return {};
}

// Without a mode the new file keeps 0600, and without an expectation the final comparison is
// skipped. A fault callback runs once the temporary file is complete; a text from it abandons the
// write.
Result<void, SecretWriteError> secret_file_write(const SecretTarget& target,
                                                 std::span<const std::uint8_t> content,
                                                 std::optional<std::uint32_t> mode,
                                                 const std::optional<SecretExpectation>& expect,
                                                 const SecretWriteFault& fault) {
  if (target.segments.empty())
    return fail(write_refused("没有上级目录"));
  auto repo = open_repo(target.repo_dir);
  if (!repo.ok())
    return fail(write_refused("写入失败：" + os_text(repo.error())));
  UniqueFd dir = std::move(repo).value();
  // Each folder is entered without following a link, and created when missing.
  for (std::size_t i = 0; i + 1 < target.segments.size(); ++i) {
    const std::string& seg = target.segments[i];
    UniqueFd next(openat(dir.get(), seg.c_str(), kDirFlags));
    if (!next.valid() && errno == ENOENT) {
      // EEXIST is accepted because another process may create the folder between the two calls.
      // The reopen then decides whether the entry is a real folder.
      if (mkdirat(dir.get(), seg.c_str(), 0777) != 0 && errno != EEXIST)
        return fail(write_refused("创建目录失败：" + os_text(errno)));
      next = UniqueFd(openat(dir.get(), seg.c_str(), kDirFlags));
    }
    if (!next.valid()) {
      // Saved because is_link_at may change errno.
      const int error = errno;
      if (is_link_at(dir.get(), seg))
        return fail(write_refused(SecretFileError::through_link(relative_text(target)).text()));
      return fail(write_refused("写入失败：" + os_text(error)));
    }
    dir = std::move(next);
  }
  const std::string& name = target.segments.back();
  const std::string temp = temp_name(name);
  // Mode 0600 keeps the content private to the owner from the first byte, until fchmod sets the
  // wanted bits.
  UniqueFd out(
      openat(dir.get(), temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!out.valid())
    return fail(write_refused("写入失败：" + os_text(errno)));
  const auto drop_temp = [&] { (void)unlinkat(dir.get(), temp.c_str(), 0); };
  bool written = fd_write_all(out.get(), content) == 0;
  // fchmod is not narrowed by the umask, as a creation mode would be. It precedes fsync so that
  // the mode is flushed too.
  if (written && mode)
    written = fchmod(out.get(), static_cast<mode_t>(*mode & 0777)) == 0;
  if (written)
    written = fsync(out.get()) == 0;
  const int write_error = errno;
  if (close(out.release()) != 0 && written) {
    written = false;
  }
  if (!written) {
    drop_temp();
    return fail(write_refused("写入失败：" + os_text(write_error)));
  }
  if (fault) {
    if (auto text = fault(target)) {
      drop_temp();
      return fail(write_refused("写入失败：" + *text));
    }
  }
  // An edit saved since the caller read the file must not be lost: compare again last.
  if (expect) {
    auto now = current_sha(dir.get(), name);
    if (!now.ok()) {
      drop_temp();
      return fail(write_refused(std::move(now).error()));
    }
    // An expectation without a hash stands for no file. Two empty optionals compare equal, so a
    // file that has appeared meanwhile counts as changed.
    if (*now != expect->sha256) {
      drop_temp();
      return fail(SecretWriteError{true, "文件刚刚又被修改，没有写入"});
    }
  }
  // A rename inside one folder replaces the target in one step: readers find the old content or
  // the new, not a part. Once it succeeds the temporary name is gone, so the flush failure below
  // has nothing to remove.
  if (renameat(dir.get(), temp.c_str(), dir.get(), name.c_str()) != 0) {
    const int error = errno;
    drop_temp();
    return fail(write_refused("写入失败：" + os_text(error)));
  }
  // Until the folder is flushed the new content may not survive a crash: a write the caller
  // would record as done has not been done.
  if (fsync(dir.get()) != 0)
    return fail(write_refused("写入失败：" + os_text(errno)));
  return {};
}

}  // namespace qm::app
