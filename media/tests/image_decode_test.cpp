/*
 * Feeds encoded files to image_decode and checks the size, pixels and error kind that come out.
 * Good files carry a red mark in the stored top-left corner, and finding it again shows how the
 * decoder turned the picture. Bad files are made by patching the size fields of small valid ones
 * or by cutting them short, so that huge claimed sizes cost no memory in the test. The last test
 * follows 16-bit and float rasters through a JPEG encode and back.
 */
#include <gtest/gtest.h>

#include "exif_builder.h"
#include "qm/media/image.h"
#include "vips_fixtures.h"

namespace qm::media {
namespace {

using namespace testing;
using Kind = ImageError::Kind;

TEST(ImageDecode, EveryDecodableFormat) {
  const struct {
    const char* name;
    ByteVec file;
  } kCases[] = {
      {"jpeg", marked_file(40, 20, ".jpg")},
      {"png", marked_file(40, 20, ".png")},
      {"gif", marked_file(40, 20, ".gif")},
      {"webp", marked_file(40, 20, ".webp[lossless]")},
      {"tiff", marked_file(40, 20, ".tif")},
      {"png with alpha", marked_file(40, 20, ".png", 4)},
      {"grey png", marked_file(40, 20, ".png", 1)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto image = image_decode(c.file);
    ASSERT_TRUE(image.ok()) << image.error().message();
    EXPECT_EQ(image->width(), 40u);
    EXPECT_EQ(image->height(), 20u);
    // Just the first band is read, so the one-band grey file can share the check. The bound of 200
    // leaves room for lossy formats.
    EXPECT_GT(pixel(vips_of(*image), 2, 2)[0], 200);
  }
}

TEST(ImageDecode, BmpThroughItsOwnDecoder) {
  auto image = image_decode(bmp_file(5, 3, 0x10, 0x20, 0x30));
  ASSERT_TRUE(image.ok()) << image.error().message();
  EXPECT_EQ(image->width(), 5u);
  EXPECT_EQ(image->height(), 3u);
  // The fixture takes its colour bytes as blue, green, red, so they come back in reverse order.
  // The probe is the last pixel of the last row, which would be wrong if rows were misread.
  EXPECT_EQ(pixel(vips_of(*image), 4, 2), (std::vector<double>{0x30, 0x20, 0x10}));
}

// Where the stored top-left corner ends up once the image is upright.
enum class Corner { kTopLeft, kTopRight, kBottomRight, kBottomLeft };

// Probes each corner 3 pixels in from the edges, in the order of the enum: a 40 x 20 image is read
// at (3,3), (36,3), (36,16) and (3,16). Comparing the two booleans also proves that the other
// three corners are not red.
void expect_red_corner(VipsImage* image, Corner corner) {
  const int w = vips_image_get_width(image), h = vips_image_get_height(image);
  const int xs[] = {3, w - 4, w - 4, 3}, ys[] = {3, 3, h - 4, h - 4};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(is_red(pixel(image, xs[i], ys[i])), i == static_cast<int>(corner));
  }
}

TEST(ImageDecode, AppliesEveryExifOrientation) {
  // Indexed by orientation - 1. Orientations 1 to 4 and 5 to 8 give the same run of corners, so
  // the corner alone cannot tell 1 from 5; the swapped size does.
  const Corner kCorners[] = {Corner::kTopLeft,     Corner::kTopRight,  Corner::kBottomRight,
                             Corner::kBottomLeft,  Corner::kTopLeft,   Corner::kTopRight,
                             Corner::kBottomRight, Corner::kBottomLeft};
  const ByteVec jpeg = marked_file(40, 20, ".jpg[Q=95]");
  for (std::uint16_t orientation = 1; orientation <= 8; ++orientation) {
    SCOPED_TRACE(orientation);
    const ByteVec tiff = build_tiff({.ifd0 = {short_entry(0x0112, orientation)}});
    auto image = image_decode(jpeg_with_exif(jpeg, tiff));
    ASSERT_TRUE(image.ok()) << image.error().message();
    // Orientations 5 to 8 exchange the axes, which turns the stored 40 x 20 into 20 x 40.
    const bool turned = orientation >= 5;
    EXPECT_EQ(image->width(), turned ? 20u : 40u);
    EXPECT_EQ(image->height(), turned ? 40u : 20u);
    expect_red_corner(vips_of(*image), kCorners[orientation - 1]);
  }
}

TEST(ImageDecode, PngOrientationFromItsExifChunk) {
  const ByteVec tiff = build_tiff({.ifd0 = {short_entry(0x0112, 6)}});
  auto image = image_decode(png_with_exif(marked_file(40, 20, ".png"), tiff));
  ASSERT_TRUE(image.ok()) << image.error().message();
  EXPECT_EQ(image->width(), 20u);
  // Orientation 6 is a quarter turn clockwise, so the stored top-left corner lands at the top
  // right.
  expect_red_corner(vips_of(*image), Corner::kTopRight);
}

// Rewrites the size in the frame header and leaves the picture data alone. It walks the segments
// from just after the two-byte start marker until it meets the baseline frame header 0xC0; other
// frame types are not looked for.
ByteVec with_jpeg_size(ByteVec jpeg, std::uint16_t w, std::uint16_t h) {
  for (std::size_t p = 2; p + 9 < jpeg.size();) {
    if (jpeg[p + 1] == 0xC0) {
      // Height comes before width in this header, both with the high byte first. 30000 is stored
      // as 0x75 0x30.
      jpeg[p + 5] = static_cast<std::uint8_t>(h >> 8), jpeg[p + 6] = static_cast<std::uint8_t>(h);
      jpeg[p + 7] = static_cast<std::uint8_t>(w >> 8), jpeg[p + 8] = static_cast<std::uint8_t>(w);
      return jpeg;
    }
    // The segment length counts its own two bytes but not the two marker bytes, hence the extra 2.
    // A segment at 2 with length 16 is followed by one at 20.
    p += 2 + (static_cast<std::size_t>(jpeg[p + 2]) << 8 | jpeg[p + 3]);
  }
  ADD_FAILURE() << "no SOF0";
  return jpeg;
}

// Replaces the size at the front of the 13 data bytes of IHDR, which lie at offsets 16 to 28 after
// the signature, chunk length and chunk type.
ByteVec with_png_size(ByteVec png, std::uint32_t w, std::uint32_t h) {
  ByteVec ihdr_data(png.begin() + 16, png.begin() + 29);
  ByteVec size;
  put_be32(size, w);
  put_be32(size, h);
  std::copy(size.begin(), size.end(), ihdr_data.begin());
  // The chunk is rebuilt so that its checksum fits the new size; with a stale one the file could
  // be refused for damage before its size matters. The length is unchanged, so it can overwrite
  // the old chunk at offset 8.
  const ByteVec ihdr = png_chunk_crc("IHDR", ihdr_data);
  std::copy(ihdr.begin(), ihdr.end(), png.begin() + 8);
  return png;
}

// Meant for a keep value below the size; a larger one would add zero bytes instead.
ByteVec cut(ByteVec v, std::size_t keep) {
  v.resize(keep);
  return v;
}

// The claimed size has to be judged before the pixels, since the patched files hold far too little
// data and would otherwise end as kDecode. 30000 x 5000 passes the side limit but needs
// 450,000,000 bytes at three per pixel, above the 419,430,400 of 400 MiB. Input with no known
// signature is kUnsupportedFormat, while a known signature with broken data is kDecode.
TEST(ImageDecode, HostileInputIsRefusedWithinTheLimits) {
  VipsRef wide;
  vips_black(wide.out(), 30001, 10, nullptr);
  const ByteVec jpeg = marked_file(16, 16, ".jpg");
  const ByteVec png = marked_file(16, 16, ".png");
  const struct {
    const char* name;
    ByteVec file;
    Kind kind;
  } kCases[] = {
      {"png wider than 30000", save(wide.get(), ".png"), Kind::kLimitsExceeded},
      {"jpeg header claiming 30000 x 30000 in a tiny file", with_jpeg_size(jpeg, 30000, 30000),
       Kind::kLimitsExceeded},
      {"jpeg of 30000 x 5000, over 400 MiB", with_jpeg_size(jpeg, 30000, 5000),
       Kind::kLimitsExceeded},
      {"png header claiming 20000 x 20000", with_png_size(png, 20000, 20000),
       Kind::kLimitsExceeded},
      {"bmp header claiming 20000 x 20000", bmp_file(20000, 20000, 1, 2, 3, 1),
       Kind::kLimitsExceeded},
      {"tiff header claiming 30001 x 1", tiny_tiff(30001, 1, {}), Kind::kLimitsExceeded},
      {"truncated jpeg", cut(marked_file(64, 64, ".jpg"), 300), Kind::kDecode},
      {"truncated png", cut(marked_file(64, 64, ".png"), 60), Kind::kDecode},
      {"jpeg signature then garbage", bytes_of("\xFF\xD8\xFF\xE0garbage garbage garbage"),
       Kind::kDecode},
      {"garbage", bytes_of("this is not an image at all"), Kind::kUnsupportedFormat},
      {"empty", {}, Kind::kUnsupportedFormat},
      {"heif is not decoded here",
       bytes_of(std::string_view("\0\0\0\x18"
                                 "ftypheic",
                                 12)),
       Kind::kUnsupportedFormat},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto image = image_decode(c.file);
    ASSERT_FALSE(image.ok());
    // The kinds are cast to int so that a failure prints their numbers.
    EXPECT_EQ(static_cast<int>(image.error().kind()), static_cast<int>(c.kind))
        << image.error().message();
  }
}

TEST(ImageDecode, DeepRastersBecomeEightBitOnEncode) {
  VipsRef grey, grey16, tagged;
  vips_black(grey.out(), 16, 16, nullptr);
  // vips_linear1 gives floating-point pixels here, each 0 + 0x8080 = 32896. The cast to ushort and
  // the GREY16 tag then make the saver write a real 16-bit grey PNG.
  vips_linear1(grey.get(), grey16.out(), 1.0, 0x8080, "uchar", FALSE, nullptr);
  VipsRef ushort;
  vips_cast_ushort(grey16.get(), ushort.out(), nullptr);
  vips_copy(ushort.get(), tagged.out(), "interpretation", VIPS_INTERPRETATION_GREY16, nullptr);

  VipsRef rgb, half, floats;
  vips_black(rgb.out(), 16, 16, "bands", 3, nullptr);
  // The black raster is all zeros, so each band becomes 0.5, the middle of a 0 to 1 range.
  vips_linear1(rgb.get(), half.out(), 1.0, 0.5, nullptr);
  vips_cast_float(half.get(), floats.out(), nullptr);

  const struct {
    const char* name;
    ByteVec file;
  } kCases[] = {{"16-bit grey png", save(tagged.get(), ".png")},
                {"float rgb tiff (0 to 1)", save(floats.get(), ".tif")}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    auto image = image_decode(c.file);
    ASSERT_TRUE(image.ok()) << image.error().message();
    auto jpeg = image_encode_jpeg(*image, 95);
    ASSERT_TRUE(jpeg.ok()) << jpeg.error().message();
    auto back = image_decode(jpeg->bytes);
    ASSERT_TRUE(back.ok());
    const auto p = pixel(vips_of(*back), 8, 8);
    // The grey source must also come back with three bands.
    ASSERT_EQ(p.size(), 3u);
    // Both sources are mid grey: 32896 / 257 is exactly 128, and 0.5 * 255 is 127.5. The margin of
    // 2 covers rounding and JPEG loss.
    EXPECT_NEAR(p[0], 128, 2);
  }
}

}  // namespace
}  // namespace qm::media
