// core/util/private_file.h — files and folders that only their owner can reach, whatever the
// process's umask, and never reached through a symbolic link planted at their path.
#pragma once

#include <filesystem>
#include <string>

#include "qm/core/result.h"

namespace qm {

// Makes sure a regular file stands at `path` with mode 0600: creates a missing one empty with
// that mode (the umask cannot widen it), and narrows an existing one of ours to 0600. Fails,
// with a text naming the path, when a symbolic link or anything but a regular file stands there
// or the file cannot be created; nothing is created or changed then.
Result<void, std::string> ensure_private_file(const std::filesystem::path& path);

// Makes sure a folder stands at `path` with mode 0700, creating it (but not its parents) when
// missing. Fails, with a text naming the path, when a symbolic link or anything but a folder
// stands there; nothing is changed then.
Result<void, std::string> ensure_private_folder(const std::filesystem::path& path);

}  // namespace qm
