#include "bmp_decode.h"
#include "image_decoder.h"
#include "image_impl.h"

namespace qm::media {
namespace {

using Kind = ImageError::Kind;

int call_loader(DecodableFormat format, std::span<const std::uint8_t> bytes, VipsImage** out) {
  // Pixels are decoded into memory, never into a temporary file on disk, and a truncated file
  // is an error rather than an image padded with grey.
  void* data = const_cast<std::uint8_t*>(bytes.data());
  const std::size_t size = bytes.size();
  switch (format) {
    case DecodableFormat::kJpeg:
      return vips_jpegload_buffer(data, size, out, "memory", TRUE, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
    case DecodableFormat::kPng:
      return vips_pngload_buffer(data, size, out, "memory", TRUE, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                 nullptr);
    case DecodableFormat::kGif:
      return vips_gifload_buffer(data, size, out, "memory", TRUE, "fail_on", VIPS_FAIL_ON_TRUNCATED,
                                 nullptr);
    case DecodableFormat::kWebp:
      return vips_webpload_buffer(data, size, out, "memory", TRUE, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
    case DecodableFormat::kTiff:
      return vips_tiffload_buffer(data, size, out, "memory", TRUE, "fail_on",
                                  VIPS_FAIL_ON_TRUNCATED, nullptr);
    case DecodableFormat::kBmp:
      break;
  }
  return -1;
}

ImageResult<VipsRef> decode_vips_format(DecodableFormat format,
                                        std::span<const std::uint8_t> bytes) {
  QM_TRY_ASSIGN(VipsRef lazy, open_lazily(format, bytes));
  QM_TRY(check_decode_limits(vips_image_get_width(lazy.get()), vips_image_get_height(lazy.get()),
                             vips_image_get_bands(lazy.get()),
                             vips_format_sizeof(vips_image_get_format(lazy.get()))));
  // The loader reports the EXIF (or TIFF) orientation as image metadata; autorot applies it
  // and leaves an image without orientation untouched.
  VipsRef upright;
  if (vips_autorot(lazy.get(), upright.out(), nullptr) != 0) {
    return ImageError{Kind::kDecode, take_vips_error()};
  }
  VipsRef decoded(vips_image_copy_memory(upright.get()));
  if (!decoded)
    return ImageError{Kind::kDecode, take_vips_error()};
  return decoded;
}

ImageResult<VipsRef> decode_bmp(std::span<const std::uint8_t> bytes) {
  QM_TRY_ASSIGN(const BmpHeader header, bmp_header(bytes));
  // stb_image widens palette and 16-bit BMP files to 3 or 4 channels of 8 bits.
  QM_TRY(check_decode_limits(header.width, header.height, 4, 1));
  return bmp_decode(bytes);
}

}  // namespace

Result<void, ImageError> check_decode_limits(std::uint64_t width, std::uint64_t height,
                                             std::uint64_t bands, std::uint64_t bytes_per_sample) {
  if (width > kMaxImageSide || height > kMaxImageSide) {
    return ImageError{Kind::kLimitsExceeded, std::to_string(width) + "x" + std::to_string(height)};
  }
  // With both sides at most 30000 the product stays far below 2^64 for any sane band count;
  // bands come from the file, so compare in division form.
  const std::uint64_t per_pixel = bands * bytes_per_sample;
  if (per_pixel == 0 || width * height > kMaxImageBytes / per_pixel) {
    return ImageError{Kind::kLimitsExceeded, "raster too large"};
  }
  return {};
}

ImageResult<VipsRef> open_lazily(DecodableFormat format, std::span<const std::uint8_t> bytes) {
  if (!vips_ready())
    return ImageError{Kind::kUnavailable};
  VipsRef lazy;
  if (call_loader(format, bytes, lazy.out()) != 0) {
    return ImageError{Kind::kDecode, take_vips_error()};
  }
  return lazy;
}

ImageResult<HeaderSize> read_header_size(std::span<const std::uint8_t> bytes) {
  const auto format = guess_decodable_format(bytes);
  if (!format)
    return ImageError{Kind::kUnsupportedFormat};
  if (*format == DecodableFormat::kBmp) {
    QM_TRY_ASSIGN(const BmpHeader header, bmp_header(bytes));
    return HeaderSize{header.width, header.height};
  }
  QM_TRY_ASSIGN(VipsRef lazy, open_lazily(*format, bytes));
  return HeaderSize{static_cast<std::uint32_t>(vips_image_get_width(lazy.get())),
                    static_cast<std::uint32_t>(vips_image_get_height(lazy.get()))};
}

ImageResult<Image> image_decode(std::span<const std::uint8_t> bytes) {
  const auto format = guess_decodable_format(bytes);
  if (!format)
    return ImageError{Kind::kUnsupportedFormat};
  if (*format == DecodableFormat::kBmp) {
    QM_TRY_ASSIGN(VipsRef decoded, decode_bmp(bytes));
    return image_of(std::move(decoded));
  }
  QM_TRY_ASSIGN(VipsRef decoded, decode_vips_format(*format, bytes));
  return image_of(std::move(decoded));
}

}  // namespace qm::media
