// app/files/shred_commands.h — destroying files on the local disk, typically the originals just
// imported: each is overwritten once with random bytes, flushed and unlinked.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/file_records.h"
#include "qm/core/result.h"
#include "qm/core/util/replace_target.h"

namespace qm::app {

inline constexpr std::string_view kNotRegularFile = kNotRegularFileText;
inline constexpr std::string_view kRandomUnavailable = "系统随机数不可用";

// Why a file was not destroyed.
class ShredError {
 public:
  enum class Kind {
    kNotRegularFile,     // kNotRegularFile
    kRandomUnavailable,  // kRandomUnavailable
    kSystem,             // "粉碎失败：" and the system's text of its error number
  };

  static ShredError not_regular_file() { return ShredError(Kind::kNotRegularFile, 0); }
  static ShredError random_unavailable() { return ShredError(Kind::kRandomUnavailable, 0); }
  static ShredError system(int error_number) { return ShredError(Kind::kSystem, error_number); }

  Kind kind() const { return kind_; }
  // The display text of the file's result.
  std::string text() const;

  friend bool operator==(const ShredError&, const ShredError&) = default;

 private:
  ShredError(Kind kind, int error_number) : kind_(kind), errno_(error_number) {}

  Kind kind_;
  int errno_;  // kSystem's error number
};

// Opens the path for writing without following a link, creating or truncating it, or blocking
// on a FIFO; refuses whatever the descriptor is not a regular file ("不是普通文件": a folder, a
// link, a device), overwrites its fstat length in fresh random 64 KiB blocks, flushes, closes
// and unlinks it. A failure of the system is kSystem with its error number. After a failed write
// the file stays, possibly partly overwritten.
Result<void, ShredError> shred_file(const std::filesystem::path& path);

// `file_shred`: one result per path in the given order, successes included; one failure never
// stops the others. A path that is not absolute (or holds NUL) refuses the whole call with
// bad_request before any file is touched. Touches neither the vault nor any event.
Result<std::vector<ShredResult>, CmdError> file_shred(std::vector<std::string> paths);

}  // namespace qm::app
