// platform/atomic_file.h — replacing a file in one step, so a crash or power loss leaves either
// the old content or the new, never a part.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "qm/core/result.h"

namespace qm::platform {

// Why a file could not be written: the system refused a step (its error number is kept), the
// temporary file found in the way belongs to another user, or what stands at the path is not a
// regular file. The text is made when it is shown.
class FileError {
 public:
  enum class Kind {
    kSystem,      // the system's text of its error number
    kOtherOwner,  // "文件不属于当前用户"
    kNotRegular,  // "不是普通文件": a folder, device, FIFO or socket stands at the path
  };

  static FileError system(int error_number) { return FileError(Kind::kSystem, error_number); }
  static FileError other_owner() { return FileError(Kind::kOtherOwner, 0); }
  static FileError not_regular() { return FileError(Kind::kNotRegular, 0); }

  Kind kind() const { return kind_; }
  // kSystem's error number (ENOSPC, EIO, …); 0 for the other kinds.
  int error_number() const { return errno_; }
  // The cause as the user reads it after the failed step's own sentence.
  std::string text() const;

  friend bool operator==(const FileError&, const FileError&) = default;

 private:
  FileError(Kind kind, int error_number) : kind_(kind), errno_(error_number) {}

  Kind kind_;
  int errno_;
};

// Writes the bytes to a temporary sibling "<name>.tmp" (created with `mode`, O_NOFOLLOW),
// flushes it to disk, renames it over `path` and flushes the folder. The folder must exist.
// On failure `path` is untouched; the temporary file may be left behind and is overwritten by
// the next write.
Result<void, FileError> write_file_atomically(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, mode_t mode);
// As above through the named temporary file (in the same folder) instead of "<name>.tmp".
Result<void, FileError> write_file_atomically(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, mode_t mode,
                                              const std::filesystem::path& temp);

// Writes a file only its owner may read (a private key; `mode` widens that for a public key),
// for a path the user chose: the bytes go to a new temporary sibling with a random name,
// created with `mode` without following links and
// checked to belong to this user before the first byte is written; it is flushed and renamed
// over `path`, so a link standing at `path` is replaced, never followed. A folder, device, FIFO
// or socket standing at `path` is refused with kNotRegular before anything is written. On any
// failure the temporary file is removed and `path` is untouched. The folder must exist.
Result<void, FileError> write_private_file(const std::filesystem::path& path,
                                           std::span<const std::uint8_t> bytes, mode_t mode = 0600);

}  // namespace qm::platform
