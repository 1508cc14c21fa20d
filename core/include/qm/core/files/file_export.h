// core/files/file_export.h — writing a file's decrypted content to a path outside the vault,
// checked whole before it takes the target's place.
#pragma once

#include <filesystem>

#include "qm/core/files/file_chunks.h"
#include "qm/core/files/file_error.h"

namespace qm::core {

// The longest file name the file systems we write to accept, in bytes.
inline constexpr std::size_t kMaxFileNameBytes = 255;

// Decrypts the part's chunks one at a time into a new temporary sibling of `target` (created
// exclusively with a random suffix, never through a link, readable only by the user), checks
// length and SHA-256, flushes it and renames it over `target`; the folder is flushed after.
// A failure removes the temporary file and leaves `target` as it was: NotReplaceable, before
// anything is written, when a folder, device, FIFO or socket stands at `target` (a symbolic link
// is replaced, not followed); Io for the system's failures (a missing folder included),
// NotLocal, Crypto or Integrity from the chunks.
FileResult<void> file_export_to_path(const std::filesystem::path& blob_dir,
                                     const FileManifest& manifest,
                                     const std::filesystem::path& target);

// The temporary sibling's file name for `target_name` and a random suffix: "." + the name +
// ".qm-export-" + suffix, or ".qm-export-" + suffix alone when that would pass 255 bytes or the
// target has no name.
std::string export_temporary_name(const std::string& target_name, std::string_view suffix);

}  // namespace qm::core
