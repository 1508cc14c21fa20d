// media/file_kind.h — the kinds of stored files that the import and the readers branch on.
#pragma once

#include <cstdint>
#include <string_view>

namespace qm::media {

// The order is fixed: the import and the file listings compare and sort by it.
enum class FileKind : std::uint8_t {
  kWebImage = 0,
  kImage = 1,
  kHeic = 2,
  kPdf = 3,
  kText = 4,
  kOther = 5,
};

// Returns the kind's stored text: "web_image", "image", "heic", "pdf", "text" or "other".
std::string_view file_kind_name(FileKind kind);

// The kind of a stored MIME type, compared exactly (case matters): the five web image types,
// "image/tiff", every "image/hei..." type, "application/pdf", JSON, XML and "text/..." types;
// everything else, the empty text included, is other.
FileKind file_kind_of_mime(std::string_view mime);

}  // namespace qm::media
