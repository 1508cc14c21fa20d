// media/image.h — decoded images and the operations that turn them into JPEG files: decoding
// within limits, encoding with alpha composed on white, fitting, thumbnails and blurred copies.
// No output JPEG carries metadata.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/media/image_error.h"

namespace qm::media {

// The decode limits: images wider or higher than this many pixels are refused...
inline constexpr std::uint32_t kMaxImageSide = 30000;
// ...and so are images whose decoded raster would need more than this many bytes.
inline constexpr std::uint64_t kMaxImageBytes = 400ull * 1024 * 1024;

// A decoded raster in memory: 8- or 16-bit grey, grey with alpha, RGB or RGBA, or float RGB(A),
// upright. Move-only; holds no file metadata that could reach an encoded output.
class Image {
 public:
  Image(Image&&) noexcept;
  Image& operator=(Image&&) noexcept;
  ~Image();

  std::uint32_t width() const;
  std::uint32_t height() const;

  struct Impl;
  explicit Image(std::unique_ptr<Impl> impl);
  const Impl& impl() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

// An encoded JPEG file and its pixel size.
struct JpegImage {
  std::vector<std::uint8_t> bytes;
  std::string mime;  // always "image/jpeg"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

template <class T>
using ImageResult = Result<T, ImageError>;

// Decodes a JPEG, PNG, GIF (first frame), WebP, TIFF (first page) or BMP file, recognised by its
// leading bytes, and turns it upright by its EXIF orientation. Fails with kUnsupportedFormat for
// any other content, kLimitsExceeded beyond the decode limits (checked on the header, before any
// pixel is decoded) and kDecode for corrupt or truncated data.
ImageResult<Image> image_decode(std::span<const std::uint8_t> bytes);

// Encodes the image as JPEG at `quality` (0 to 100): converted to 8-bit RGB, with any alpha
// composed on white as ((255 - a) * 255 + c * a) / 255. Fails with kEncode.
ImageResult<JpegImage> image_encode_jpeg(const Image& image, int quality);

// Scales the image down (triangle filter) to the largest size that fits a `side` x `side`
// square keeping its aspect ratio, each side rounded and at least 1; an image that fits already
// is encoded unscaled. Then encodes it as image_encode_jpeg does.
ImageResult<JpegImage> image_fit_jpeg(const Image& image, std::uint32_t side, int quality);

// Scales the image, up or down, to the largest size that fits 256 x 256 keeping its aspect
// ratio, and encodes it at quality 80.
ImageResult<JpegImage> image_thumbnail(const Image& image);

// The thumbnail of an encoded file, as image_thumbnail gives it of the decoded picture (the same
// size, upright, quality 80, no metadata), without decoding the whole picture. The format and
// the decode limits are checked on the header first; fails as image_decode does.
ImageResult<JpegImage> image_thumbnail_of_file(std::span<const std::uint8_t> bytes);

// Decodes the file and returns a heavily blurred JPEG (quality 70) of the decoded size, for
// showing a sensitive file's thumbnail before an identity check. Fails as image_decode does.
ImageResult<JpegImage> image_blurred(std::span<const std::uint8_t> bytes);

// Wraps 8-bit RGBA pixels (row-major) as an image. Nothing when a side is 0, when width x height
// x 4 overflows, or when the buffer is shorter than that. The buffer is zeroed either way.
std::optional<Image> image_from_rgba(std::uint32_t width, std::uint32_t height,
                                     std::vector<std::uint8_t> pixels);

}  // namespace qm::media
