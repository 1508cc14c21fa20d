// app/files/file_paths.h — what the import and the scan read of a path before its content: the
// name shown for it, its kind's default category, and its first bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/files/file_error.h"
#include "qm/core/result.h"
#include "qm/media/file_kind.h"

namespace qm::app {

// The largest file the import takes; a scan marks larger ones as too large.
inline constexpr std::uint64_t kImportLimit = 200ull * 1024 * 1024;

// The path's last component as text (bytes that are not UTF-8 become U+FFFD); the whole path
// when it has none ("/", or a last component "..").
std::string file_display_name(const std::filesystem::path& path);

// "photo" for images, "document" for PDF and text files, "other" for the rest.
std::string_view default_category(media::FileKind kind);

// True for the four categories a file may have, compared exactly.
bool is_file_category(std::string_view category);

// Opens a file for reading without blocking and without it becoming a controlling terminal,
// and checks on the descriptor that it is a regular file; gives the descriptor, or Io with the
// system's text (that of EINVAL for a FIFO, a device or anything else that is not a regular
// file). A FIFO or a terminal therefore never holds the worker that reads it.
core::FileResult<int> open_regular_file(const std::filesystem::path& path);

// Up to the first 8192 bytes of a regular file opened as above; fails with Io.
core::FileResult<std::vector<std::uint8_t>> file_read_head(const std::filesystem::path& path);

// The path's text when its bytes are UTF-8; a path without that form cannot be answered as
// JSON text and is left out of answers.
std::optional<std::string> path_text(const std::filesystem::path& path);

}  // namespace qm::app
