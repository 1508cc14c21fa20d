/*
 * Decrypts a file's chunks into a temporary file beside the target and renames it over the target
 * once the whole content has passed its check. Until that rename the target is untouched, and a
 * failure on the way removes the temporary file through its owner's destructor. The order is
 * fixed: write, check, flush, close, rename, then flush the folder.
 */
#include "qm/core/files/file_export.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "qm/core/crypto/random.h"
#include "qm/core/util/fd_write.h"
#include "qm/core/util/hex.h"
#include "qm/core/util/replace_target.h"
#include "qm/core/util/sha256.h"

namespace qm::core {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kExportMarker = ".qm-export-";
constexpr int kExportAttempts = 8;

// The open temporary file; removed again unless the export completed.
class ExportTemporary {
 public:
  ExportTemporary(int fd, fs::path path) : fd_(fd), path_(std::move(path)) {}
  ExportTemporary(const ExportTemporary&) = delete;
  ExportTemporary& operator=(const ExportTemporary&) = delete;
  ~ExportTemporary() {
    if (fd_ >= 0)
      ::close(fd_);
    if (!kept_)
      (void)::unlink(path_.c_str());
  }

  int fd() const { return fd_; }
  const fs::path& path() const { return path_; }
  FileResult<void> close() {
    // The member is cleared before closing, so the destructor does not close the same number
    // again, even when this close fails; by then it could belong to another open file.
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
      return FileError::io_errno(errno);
    return {};
  }
  void keep() { kept_ = true; }

 private:
  int fd_;
  fs::path path_;
  bool kept_ = false;
};

FileResult<std::unique_ptr<ExportTemporary>> open_export_temporary(const fs::path& target) {
  const std::string name = target.filename().string();
  for (int attempt = 0; attempt < kExportAttempts; ++attempt) {
    std::array<std::uint8_t, 8> suffix{};
    if (auto drawn = random_fill(suffix); !drawn.ok())
      return FileError(drawn.error());
    // The temporary file shares the target's folder, which keeps the later rename within one
    // directory.
    fs::path temp = target.parent_path() / export_temporary_name(name, hex_encode(suffix));
    // O_EXCL refuses a name that already exists, so no other file is overwritten, and mode 0600
    // keeps the decrypted content to its owner.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
      return std::make_unique<ExportTemporary>(fd, std::move(temp));
    // Only a name already taken is worth another random suffix; other errors would come again.
    if (errno != EEXIST)
      return FileError::io_errno(errno);
  }
  return FileError::io_errno(EEXIST);
}

}  // namespace

std::string export_temporary_name(const std::string& target_name, std::string_view suffix) {
  std::string name = "." + target_name + std::string(kExportMarker) + std::string(suffix);
  // With a suffix of 16 hex digits the full form adds 28 bytes: 1 for the dot, 11 for the marker
  // and 16 for the suffix. A target name that leaves less room than that is dropped from the
  // temporary name.
  if (target_name.empty() || name.size() > kMaxFileNameBytes)
    name = std::string(kExportMarker) + std::string(suffix);
  return name;
}

FileResult<void> file_export_to_path(const fs::path& blob_dir, const FileManifest& manifest,
                                     const fs::path& target) {
  // Checked first, so a refused target costs no decryption and leaves no temporary file.
  if (auto replaceable = check_replace_target(target); !replaceable.ok())
    return FileError(std::move(replaceable).error());
  QM_TRY_ASSIGN(const std::unique_ptr<ExportTemporary> temp, open_export_temporary(target));
  Sha256 sha;
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < manifest.chunks.size(); ++i) {
    QM_TRY_ASSIGN(const SecretBytes chunk, file_chunk_read(blob_dir, manifest, i));
    sha.update(chunk.view());
    total += chunk.size();
    if (const int error = fd_write_all(temp->fd(), chunk.view()); error != 0)
      return FileError::io_errno(error);
  }
  // The digest covers all chunks in order, so it has to be settled before the rename makes the
  // content visible.
  QM_TRY(file_integrity_check(manifest, total, sha.finish_hex()));
  // Flushed before the rename, as otherwise a crash could leave the target's name on incomplete
  // data.
  if (::fsync(temp->fd()) != 0)
    return FileError::io_errno(errno);
  // Closing explicitly lets a late write error stop the export, which the destructor would ignore.
  QM_TRY(temp->close());
  if (::rename(temp->path().c_str(), target.c_str()) != 0)
    return FileError::io_errno(errno);
  // The temporary name is gone after the rename, so the destructor must no longer unlink it.
  temp->keep();
  // The file is in place, but a folder that cannot be flushed may lose the rename in a crash:
  // the export is told as failed and the file left where it is, since removing it now could
  // also lose the file it replaced.
  if (const int error = fd_sync_folder(target.parent_path()); error != 0)
    return FileError::io_errno(error);
  return {};
}

}  // namespace qm::core
