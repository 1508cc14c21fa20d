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

// The operating system's text of the step that failed.
struct FileError {
  std::string text;
};

// Writes the bytes to a temporary sibling "<name>.tmp" (created with `mode`, O_NOFOLLOW),
// flushes it to disk, renames it over `path` and flushes the folder. The folder must exist.
// On failure `path` is untouched; the temporary file may be left behind and is overwritten by
// the next write.
Result<void, FileError> write_file_atomically(const std::filesystem::path& path,
                                              std::span<const std::uint8_t> bytes, mode_t mode);

}  // namespace qm::platform
