// core/util/private_file.h — files and folders that only their owner can reach, whatever the
// process's umask, and never reached through a symbolic link planted at their path.
#pragma once

#include <filesystem>
#include <string>
#include <utility>

#include "qm/core/result.h"

namespace qm {

// Why a private file or folder could not be made sure of; its text names the path.
class PrivateFileError {
 public:
  enum class Kind {
    kLink,        // "<path>: a symbolic link stands here; it is not followed"
    kNotAFile,    // "<path>: not a regular file"
    kNotAFolder,  // "<path>: not a folder"
    kSystem,      // "<path>: " and the system's text of its error number
  };

  PrivateFileError(Kind kind, std::filesystem::path path, int error_number = 0)
      : kind_(kind), path_(std::move(path)), errno_(error_number) {}

  Kind kind() const { return kind_; }
  const std::filesystem::path& path() const { return path_; }
  std::string text() const;

  friend bool operator==(const PrivateFileError&, const PrivateFileError&) = default;

 private:
  Kind kind_;
  std::filesystem::path path_;
  int errno_;  // kSystem's error number
};

// Makes sure a regular file stands at `path` with mode 0600: creates a missing one empty with
// that mode (the umask cannot widen it), and narrows an existing one of ours to 0600. Fails,
// when a symbolic link or anything but a regular file stands there or the file cannot be created;
// nothing is created or changed then.
Result<void, PrivateFileError> ensure_private_file(const std::filesystem::path& path);

// Makes sure a folder stands at `path` with mode 0700, creating it (but not its parents) when
// missing. Fails when a symbolic link or anything but a folder stands there; nothing is changed
// then.
Result<void, PrivateFileError> ensure_private_folder(const std::filesystem::path& path);

}  // namespace qm
