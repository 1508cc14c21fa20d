// media/image_derivatives.h — the image step of a file import: which derived images are made,
// and when metadata is stripped or the content recompressed.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/media/file_kind.h"
#include "qm/media/image.h"
#include "qm/media/native_log.h"

namespace qm::media {

struct ImageDerivatives {
  // Content to store instead of the file's bytes (stripped or recompressed); zeroed when a
  // later step replaces it.
  std::optional<std::vector<std::uint8_t>> content;
  std::optional<std::string> content_mime;  // "image/jpeg", only after recompression
  std::optional<std::string> taken_at;
  std::optional<JpegImage> thumb;    // at most 256 x 256, quality 80
  std::optional<JpegImage> preview;  // at most 2560 x 2560, quality 85 (TIFF and HEIC only)
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  bool metadata_removed = false;  // location or camera data was there and the content lost it
  bool metadata_kept = false;     // removal was asked for, but the content still carries it
};

// The options of the import that concern images.
struct ImageImportOptions {
  bool strip_metadata = false;
  bool compress = false;  // recompress images larger than 4096 pixels on a side as JPEG
};

// Analyses, optionally strips and recompresses, and derives thumbnail and preview of an image
// file of kind web_image, image or heic. Never fails: a step that fails only leaves its field
// absent, and removal that cannot be done shows in `metadata_kept`. HEIC decoding failures are
// reported to `log`.
ImageDerivatives image_derivatives(std::span<const std::uint8_t> bytes, FileKind kind,
                                   ImageImportOptions options, const InfoLog& log);

// The file name to record for recompressed content: the stem (text before the last ".", or
// the whole name when that "." is its first character or there is none) followed by ".jpg".
std::string with_jpg_extension(std::string_view file_name);

}  // namespace qm::media
