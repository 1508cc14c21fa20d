/*
 * Brings decoded rasters into the form the JPEG writer takes: to_srgb8 normalises colour and
 * sample depth, compose_on_white or drop_alpha removes the alpha band, and write_jpeg encodes the
 * result. Each step returns a new reference owned by the caller and leaves the input's reference
 * alone. libvips failures are reported as kEncode errors with the library's text.
 */
#include "image_convert.h"

#include <vector>

#include "qm/core/util/secure_memory.h"

namespace qm::media {
namespace {

using Kind = ImageError::Kind;

ImageError encode_error() {
  return {Kind::kEncode, take_vips_error()};
}

bool is_float_format(VipsBandFormat f) {
  return f == VIPS_FORMAT_FLOAT || f == VIPS_FORMAT_DOUBLE || f == VIPS_FORMAT_COMPLEX ||
         f == VIPS_FORMAT_DPCOMPLEX;
}

// Scales samples by 255 before narrowing them, as a direct cast would leave only 0 and 1. The cast
// clamps: 1.5 becomes 382.5 and ends as 255.
ImageResult<VipsRef> float_to_uchar(VipsImage* in) {
  VipsRef scaled, narrowed;
  if (vips_linear1(in, scaled.out(), 255.0, 0.0, nullptr) != 0 ||
      vips_cast_uchar(scaled.get(), narrowed.out(), nullptr) != 0) {
    return encode_error();
  }
  // The copy still carries the tag of the float image, which no longer fits 8-bit values and would
  // mislead the colour conversion that follows. One or two bands mean grey, with or without alpha.
  const VipsInterpretation interpretation =
      vips_image_get_bands(in) <= 2 ? VIPS_INTERPRETATION_B_W : VIPS_INTERPRETATION_sRGB;
  VipsRef tagged;
  if (vips_copy(narrowed.get(), tagged.out(), "interpretation", interpretation, nullptr) != 0) {
    return encode_error();
  }
  return tagged;
}

ImageResult<VipsRef> keep_bands(VipsImage* in, int bands) {
  VipsRef out;
  if (vips_extract_band(in, out.out(), 0, "n", bands, nullptr) != 0)
    return encode_error();
  return out;
}

}  // namespace

ImageResult<VipsRef> to_srgb8(VipsImage* in) {
  VipsRef current;
  if (is_float_format(vips_image_get_format(in))) {
    QM_TRY_ASSIGN(current, float_to_uchar(in));
  } else {
    // The VipsRef releases one reference when it goes, so one is added for it.
    g_object_ref(in);
    current = VipsRef(in);
  }
  VipsRef srgb;
  if (vips_colourspace(current.get(), srgb.out(), VIPS_INTERPRETATION_sRGB, nullptr) != 0) {
    return encode_error();
  }
  if (vips_image_get_format(srgb.get()) != VIPS_FORMAT_UCHAR) {
    VipsRef narrowed;
    if (vips_cast_uchar(srgb.get(), narrowed.out(), nullptr) != 0)
      return encode_error();
    srgb = std::move(narrowed);
  }
  const int bands = vips_image_get_bands(srgb.get());
  // Bands after the fourth are extra channels and are dropped.
  if (bands > 4)
    return keep_bands(srgb.get(), 4);
  if (bands < 3)
    return ImageError{Kind::kEncode, "unexpected band count"};
  return srgb;
}

ImageResult<VipsRef> compose_on_white(VipsImage* in) {
  if (vips_image_get_bands(in) == 3) {
    g_object_ref(in);
    return VipsRef(in);
  }
  std::size_t size = 0;
  // Evaluates the image into a buffer that is ours to wipe and g_free; an 8-bit RGBA raster takes
  // 4 bytes a pixel.
  auto* rgba = static_cast<std::uint8_t*>(vips_image_write_to_memory(in, &size));
  if (rgba == nullptr)
    return encode_error();
  const std::size_t pixels = size / 4;
  std::vector<std::uint8_t> rgb(pixels * 3);
  ScrubOnExit scrub(rgb);
  for (std::size_t i = 0; i < pixels; ++i) {
    const unsigned a = rgba[i * 4 + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      // With c = 100 and a = 128 this is (127 * 255 + 100 * 128) / 255 = 177; a = 0 gives white
      // and a = 255 gives c unchanged.
      rgb[i * 3 + c] = static_cast<std::uint8_t>(((255 - a) * 255 + rgba[i * 4 + c] * a) / 255);
    }
  }
  secure_zero(rgba, size);
  g_free(rgba);
  // Copied because `rgb` is scrubbed and freed on return.
  VipsRef raw(vips_image_new_from_memory_copy(rgb.data(), rgb.size(), vips_image_get_width(in),
                                              vips_image_get_height(in), 3, VIPS_FORMAT_UCHAR));
  VipsRef tagged;
  if (!raw || vips_copy(raw.get(), tagged.out(), "interpretation", VIPS_INTERPRETATION_sRGB,
                        nullptr) != 0) {
    return encode_error();
  }
  return tagged;
}

ImageResult<VipsRef> drop_alpha(VipsImage* in) {
  if (vips_image_get_bands(in) == 3) {
    g_object_ref(in);
    return VipsRef(in);
  }
  return keep_bands(in, 3);
}

// Accepts quality 0 to 100, with 0 encoded as 1. The input must already have 3 bands.
ImageResult<JpegImage> write_jpeg(VipsImage* rgb8, int quality) {
  if (quality < 0 || quality > 100)
    return ImageError{Kind::kEncode, "quality out of range"};
  void* buffer = nullptr;
  std::size_t size = 0;
  // libvips' lowest quality is 1; strip keeps EXIF, XMP, IPTC and ICC data out of the file.
  if (vips_jpegsave_buffer(rgb8, &buffer, &size, "Q", quality < 1 ? 1 : quality, "strip", TRUE,
                           nullptr) != 0) {
    return encode_error();
  }
  JpegImage jpeg;
  jpeg.bytes.assign(static_cast<std::uint8_t*>(buffer), static_cast<std::uint8_t*>(buffer) + size);
  // The bytes are in `jpeg` by now, so libvips' own buffer is wiped before it is freed.
  secure_zero(buffer, size);
  g_free(buffer);
  jpeg.mime = "image/jpeg";
  jpeg.width = static_cast<std::uint32_t>(vips_image_get_width(rgb8));
  jpeg.height = static_cast<std::uint32_t>(vips_image_get_height(rgb8));
  return jpeg;
}

}  // namespace qm::media
