// media/tests/heif_fixture.h — HEIC files encoded with libheif at test time, with a chosen
// stored orientation (irot/imir boxes) and an optional Exif item.
#pragma once

#include <libheif/heif.h>
#include <vips/vips.h>

#include "byte_builder.h"
#include "vips_fixtures.h"

namespace qm::media::testing {

// Appends rather than assigns, so the result is right even if libheif delivers the file in several
// pieces. The userdata pointer is the vector that was handed to heif_context_write.
inline heif_error write_to_vector(heif_context*, const void* data, size_t size, void* userdata) {
  auto* out = static_cast<ByteVec*>(userdata);
  out->insert(out->end(), static_cast<const std::uint8_t*>(data),
              static_cast<const std::uint8_t*>(data) + size);
  return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

// Encodes an 8-bit, 3-band image; `orientation` is stored as transformation boxes, so decoders
// show the picture turned by it.
inline ByteVec encode_heic(VipsImage* rgb, heif_orientation orientation = heif_orientation_normal,
                           const ByteVec& exif = {}) {
  const int w = vips_image_get_width(rgb), h = vips_image_get_height(rgb);
  std::size_t size = 0;
  // This is a packed copy with w * 3 bytes per row, owned by the caller and released with g_free
  // once the rows are copied.
  auto* px = static_cast<std::uint8_t*>(vips_image_write_to_memory(rgb, &size));
  heif_image* image = nullptr;
  heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &image);
  heif_image_add_plane(image, heif_channel_interleaved, w, h, 8);
  int stride = 0;
  std::uint8_t* plane = heif_image_get_plane(image, heif_channel_interleaved, &stride);
  // Rows go one at a time because libheif may pad its plane. At w = 64 a row has 192 bytes, so row
  // 2 starts at px + 384 but at plane + 2 * stride.
  for (int y = 0; y < h; ++y)
    std::copy_n(px + y * w * 3, w * 3, plane + y * stride);
  g_free(px);

  heif_context* ctx = heif_context_alloc();
  heif_encoder* encoder = nullptr;
  heif_context_get_encoder_for_format(ctx, heif_compression_HEVC, &encoder);
  heif_encoder_set_lossy_quality(encoder, 90);
  heif_encoding_options* options = heif_encoding_options_alloc();
  options->image_orientation = orientation;
  heif_image_handle* handle = nullptr;
  const heif_error e = heif_context_encode_image(ctx, image, encoder, options, &handle);
  // EXPECT is used because ASSERT can only return from a void function.
  EXPECT_EQ(e.code, heif_error_Ok) << e.message;
  // The Exif item is attached to the encoded image's handle, so it has to come after encoding and
  // before the context is written.
  if (!exif.empty()) {
    heif_context_add_exif_metadata(ctx, handle, exif.data(), static_cast<int>(exif.size()));
  }
  ByteVec out;
  // The 1 is the version of the heif_writer struct, which has the callback as its next field.
  heif_writer writer{1, write_to_vector};
  heif_context_write(ctx, &writer, &out);
  heif_image_handle_release(handle);
  heif_encoding_options_free(options);
  heif_encoder_release(encoder);
  heif_image_release(image);
  heif_context_free(ctx);
  return out;
}

}  // namespace qm::media::testing
