#include "qm/media/image_derivatives.h"

#include "qm/core/util/secure_memory.h"
#include "qm/media/heic.h"
#include "qm/media/image_info.h"
#include "qm/media/strip.h"

namespace qm::media {
namespace {

constexpr std::uint32_t kRecompressAbove = 4096;
constexpr int kRecompressQuality = 90;
constexpr std::uint32_t kPreviewSide = 2560;
constexpr int kPreviewQuality = 85;

void replace_content(ImageDerivatives& out, std::vector<std::uint8_t> bytes) {
  if (out.content)
    secure_zero(out.content->data(), out.content->size());
  out.content = std::move(bytes);
}

void strip_if_asked(ImageDerivatives& out, std::span<const std::uint8_t> bytes, FileKind kind,
                    const ImageInfo& info) {
  if (kind == FileKind::kHeic) {
    // HEIC files are stored as they are; their metadata stays.
    out.metadata_kept = true;
    return;
  }
  auto stripped = image_strip_metadata(bytes, info.orientation);
  if (!stripped) {
    out.metadata_kept = true;
    return;
  }
  replace_content(out, std::move(*stripped));
  out.metadata_removed = true;
}

std::optional<Image> decode_heic(ImageDerivatives& out, std::span<const std::uint8_t> working,
                                 const InfoLog& log) {
  auto rendition = heic_to_jpeg(working, kPreviewSide, log);
  if (!rendition)
    return std::nullopt;
  if (!out.width)
    out.width = rendition->oriented_width;
  if (!out.height)
    out.height = rendition->oriented_height;
  out.preview = std::move(rendition->jpeg);
  // The thumbnail is made from the preview's own pixels, still in memory.
  return std::move(rendition->pixels);
}

// Whether the size the analysis found calls for recompression; an image whose size it could not
// read is decoded to find out.
bool is_large(const ImageDerivatives& out) {
  return !out.width || !out.height || *out.width > kRecompressAbove ||
         *out.height > kRecompressAbove;
}

void recompress_if_large(ImageDerivatives& out, const Image& image, bool had_metadata) {
  if (image.width() <= kRecompressAbove && image.height() <= kRecompressAbove)
    return;
  auto jpeg = image_fit_jpeg(image, kRecompressAbove, kRecompressQuality);
  if (!jpeg.ok())
    return;
  out.width = jpeg->width;
  out.height = jpeg->height;
  replace_content(out, std::move(jpeg->bytes));
  out.content_mime = "image/jpeg";
  // The encoder writes no metadata, so the recompressed copy carries none of the original's.
  out.metadata_removed = out.metadata_removed || had_metadata;
  out.metadata_kept = false;
}

}  // namespace

ImageDerivatives image_derivatives(std::span<const std::uint8_t> bytes, FileKind kind,
                                   ImageImportOptions options, const InfoLog& log) {
  ImageDerivatives out;
  const ImageInfo info = image_analyze(bytes);
  out.taken_at = info.taken_at;
  if (info.width != 0)
    out.width = info.width;
  if (info.height != 0)
    out.height = info.height;
  const bool has_metadata = info.has_gps || info.camera.has_value();

  if (options.strip_metadata && has_metadata)
    strip_if_asked(out, bytes, kind, info);
  const std::span<const std::uint8_t> working =
      out.content ? std::span<const std::uint8_t>(*out.content) : bytes;

  if (kind == FileKind::kWebImage && !(options.compress && is_large(out))) {
    // Nothing but the thumbnail needs the pixels: it is made from the bytes, and the picture is
    // never decoded whole.
    if (auto thumb = image_thumbnail_of_file(working); thumb.ok())
      out.thumb = std::move(thumb).value();
    return out;
  }
  std::optional<Image> image;
  if (kind == FileKind::kHeic) {
    image = decode_heic(out, working, log);
  } else if (auto decoded = image_decode(working); decoded.ok()) {
    image = std::move(decoded).value();
  }
  if (!image)
    return out;
  if (!out.width)
    out.width = image->width();
  if (!out.height)
    out.height = image->height();

  if (options.compress && kind != FileKind::kHeic)
    recompress_if_large(out, *image, has_metadata);
  if (auto thumb = image_thumbnail(*image); thumb.ok())
    out.thumb = std::move(thumb).value();
  if (kind == FileKind::kImage && !out.preview) {
    if (auto preview = image_fit_jpeg(*image, kPreviewSide, kPreviewQuality); preview.ok()) {
      out.preview = std::move(preview).value();
    }
  }
  return out;
}

std::string with_jpg_extension(std::string_view file_name) {
  const std::size_t dot = file_name.rfind('.');
  const std::string_view stem =
      dot == std::string_view::npos || dot == 0 ? file_name : file_name.substr(0, dot);
  return std::string(stem) + ".jpg";
}

}  // namespace qm::media
