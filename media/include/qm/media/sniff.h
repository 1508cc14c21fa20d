// media/sniff.h — recognition of a file's content type from its name and leading bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "qm/media/file_kind.h"

namespace qm::media {

// Callers pass at most this many leading bytes; every rule also holds for shorter heads.
inline constexpr std::size_t kSniffHeadBytes = 8192;

struct SniffResult {
  std::string mime;  // the MIME type stored with the file
  FileKind kind;
};

// Decides the MIME type and kind of a file from its bare name (no folders) and the first bytes
// of its content: the signature table first, then the extension with a text test. Never fails.
SniffResult sniff_content(std::string_view file_name, std::span<const std::uint8_t> head);

}  // namespace qm::media
