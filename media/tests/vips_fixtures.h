// media/tests/vips_fixtures.h — small images made with libvips at test time, and readers of
// decoded pixels.
#pragma once

#include <vips/vips.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../src/image_impl.h"
#include "byte_builder.h"

namespace qm::media::testing {

// A w x h image of `bands` 8-bit bands: blue, with an 8 x 8 red block at the stored top-left
// corner (alpha, when present, is `alpha`).
inline VipsRef marked_image(int w, int h, int bands = 3, std::uint8_t alpha = 255) {
  vips_ready();
  std::vector<std::uint8_t> px(static_cast<std::size_t>(w) * h * bands);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      std::uint8_t* p = &px[(static_cast<std::size_t>(y) * w + x) * bands];
      const bool mark = x < 8 && y < 8;
      p[0] = mark ? 255 : 0;
      if (bands >= 3) {
        p[1] = 0;
        p[2] = mark ? 0 : 255;
      }
      if (bands == 4 || bands == 2)
        p[bands - 1] = alpha;
    }
  }
  VipsRef raw(
      vips_image_new_from_memory_copy(px.data(), px.size(), w, h, bands, VIPS_FORMAT_UCHAR));
  VipsRef tagged;
  vips_copy(raw.get(), tagged.out(), "interpretation",
            bands >= 3 ? VIPS_INTERPRETATION_sRGB : VIPS_INTERPRETATION_B_W, nullptr);
  return tagged;
}

// Saves with a libvips saver picked by suffix (".jpg", ".png", ".webp", ...).
inline ByteVec save(VipsImage* image, const char* suffix) {
  void* buf = nullptr;
  std::size_t len = 0;
  if (vips_image_write_to_buffer(image, suffix, &buf, &len, nullptr) != 0) {
    ADD_FAILURE() << "vips save " << suffix << ": " << vips_error_buffer();
    vips_error_clear();
    return {};
  }
  ByteVec out(static_cast<std::uint8_t*>(buf), static_cast<std::uint8_t*>(buf) + len);
  g_free(buf);
  return out;
}

inline ByteVec marked_file(int w, int h, const char* suffix, int bands = 3) {
  VipsRef image = marked_image(w, h, bands);
  return save(image.get(), suffix);
}

// The marked image as a 16-bit RGB PNG. The pixels are widened to 16 bits before saving:
// libvips' PNG saver asked for 16 bits reads an 8-bit image's buffer as if it were 16-bit wide.
inline ByteVec marked_png_16bit(int w, int h) {
  VipsRef eight = marked_image(w, h, 3);
  VipsRef scaled;
  vips_linear1(eight.get(), scaled.out(), 257.0, 0.0, nullptr);
  VipsRef wide;
  vips_cast_ushort(scaled.get(), wide.out(), nullptr);
  VipsRef tagged;
  vips_copy(wide.get(), tagged.out(), "interpretation", VIPS_INTERPRETATION_RGB16, nullptr);
  return save(tagged.get(), ".png");
}

// A 24-bit bottom-up BMP of w x h pixels filled with one colour (B, G, R); with `rows` set,
// only that many pixel rows are written after the header.
inline ByteVec bmp_file(std::uint32_t w, std::uint32_t h, std::uint8_t b, std::uint8_t g,
                        std::uint8_t r, std::uint32_t rows = UINT32_MAX) {
  const std::uint32_t row = (w * 3 + 3) & ~3u;
  ByteVec v = bytes_of("BM");
  put_le32(v, 54 + row * h);
  put_le32(v, 0);
  put_le32(v, 54);
  put_le32(v, 40);
  put_le32(v, w);
  put_le32(v, h);
  put_le16(v, 1);
  put_le16(v, 24);
  for (int i = 0; i < 6; ++i)
    put_le32(v, 0);
  for (std::uint32_t y = 0; y < h && y < rows; ++y) {
    for (std::uint32_t x = 0; x < w; ++x)
      v.insert(v.end(), {b, g, r});
    v.resize(v.size() + (row - w * 3), 0);
  }
  return v;
}

// The bands of one pixel of a decoded image.
inline std::vector<double> pixel(VipsImage* image, int x, int y) {
  double* values = nullptr;
  int n = 0;
  if (vips_getpoint(image, &values, &n, x, y, nullptr) != 0) {
    ADD_FAILURE() << vips_error_buffer();
    vips_error_clear();
    return {};
  }
  std::vector<double> out(values, values + n);
  g_free(values);
  return out;
}

inline bool is_red(const std::vector<double>& p) {
  return p.size() >= 3 && p[0] > 200 && p[1] < 60 && p[2] < 60;
}

// Whether a JPEG file has an APP1 segment before its first scan.
inline bool has_app1(const ByteVec& jpeg) {
  std::size_t p = 2;
  while (p + 4 <= jpeg.size() && jpeg[p] == 0xFF) {
    const std::uint8_t m = jpeg[p + 1];
    if (m == 0xE1)
      return true;
    if (m == 0xDA)
      return false;
    p += 2 + (static_cast<std::size_t>(jpeg[p + 2]) << 8 | jpeg[p + 3]);
  }
  return false;
}

}  // namespace qm::media::testing
