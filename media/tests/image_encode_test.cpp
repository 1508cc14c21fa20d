/*
 * Checks the way from a decoded image to JPEG bytes: alpha laid over white, target sizes, scaling,
 * metadata and quality limits. The size arithmetic and the alpha blend are tested directly through
 * internal headers, where exact values can be compared. The public encoders are tested by decoding
 * their output again, with some slack for JPEG loss where pixels are read. The helper decoded
 * supplies most of the input images.
 */
#include <gtest/gtest.h>

#include "../src/image_convert.h"
#include "../src/image_resize.h"
#include "exif_builder.h"
#include "qm/media/image.h"
#include "vips_fixtures.h"

namespace qm::media {
namespace {

using namespace testing;

// For files that have to decode: the expectation records a failure but does not stop the function,
// and the value is taken in either case.
Image decoded(const ByteVec& file) {
  auto image = image_decode(file);
  EXPECT_TRUE(image.ok()) << image.error().message();
  return std::move(image).value();
}

TEST(ImageEncode, AlphaIsComposedOnWhiteExactly) {
  // One row of RGBA pixels: transparent, half transparent black, opaque, a mid case.
  std::vector<std::uint8_t> rgba = {10, 20, 30, 0, 0, 0, 0, 128, 7, 8, 9, 255, 200, 100, 50, 77};
  auto image = image_from_rgba(4, 1, rgba);
  ASSERT_TRUE(image.has_value());
  auto composed = compose_on_white(vips_of(*image));
  ASSERT_TRUE(composed.ok());
  // With alpha 0 the hidden colour 10, 20, 30 must leave no trace.
  EXPECT_EQ(pixel(composed->get(), 0, 0), (std::vector<double>{255, 255, 255}));
  // Black at alpha 128 leaves (255 - 128) * 255 / 255 = 127 of the white.
  EXPECT_EQ(pixel(composed->get(), 1, 0), (std::vector<double>{127, 127, 127}));
  // With alpha 255 the white adds nothing, so the colour passes through unchanged.
  EXPECT_EQ(pixel(composed->get(), 2, 0), (std::vector<double>{7, 8, 9}));
  // ((255 - 77) * 255 + c * 77) / 255, truncated
  EXPECT_EQ(pixel(composed->get(), 3, 0), (std::vector<double>{238, 208, 193}));
}

// The fully transparent source would show its hidden colours if the alpha band were simply
// dropped. The bound of 253 allows for JPEG rounding.
TEST(ImageEncode, TransparentPngBecomesWhiteJpeg) {
  VipsRef clear = marked_image(16, 16, 4, 0);
  auto jpeg = image_encode_jpeg(decoded(save(clear.get(), ".png")), 90);
  ASSERT_TRUE(jpeg.ok());
  EXPECT_EQ(jpeg->mime, "image/jpeg");
  const auto p = pixel(vips_of(decoded(jpeg->bytes)), 12, 12);
  for (double v : p)
    EXPECT_GE(v, 253);
}

// The longer side becomes the given side, and the other is scaled and rounded: 3000 * 4096 / 5000
// = 2457.6 gives 2458. A side never falls below 1, as in 1 x 1000, where 0.256 becomes 1. This
// function also enlarges, so 3 x 2 grows to 24 x 16.
TEST(ImageEncode, TargetSizes) {
  const struct {
    Size image;
    std::uint32_t side;
    Size expected;
  } kCases[] = {
      {{5000, 3000}, 4096, {4096, 2458}}, {{100, 50}, 256, {256, 128}},
      {{6000, 4000}, 2560, {2560, 1707}}, {{1, 1000}, 256, {1, 256}},
      {{4032, 3024}, 24, {24, 18}},       {{3, 2}, 24, {24, 16}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(std::to_string(c.image.width) + "x" + std::to_string(c.image.height));
    const Size s = fit_in_square(c.image, c.side);
    EXPECT_EQ(s.width, c.expected.width);
    EXPECT_EQ(s.height, c.expected.height);
  }
}

// image_fit_jpeg only shrinks, while image_thumbnail scales in both directions: 100 x 50 stays as
// it is in the first and becomes 256 x 128 in the second. For the tall image 300 * 256 / 1000 =
// 76.8 rounds to 77.
TEST(ImageEncode, FitThumbnailAndBlurSizes) {
  const Image small = decoded(marked_file(100, 50, ".png"));
  const Image tall = decoded(marked_file(300, 1000, ".png"));
  const struct {
    const char* name;
    // The encoders run while the table is being built, so the loop only inspects finished results.
    ImageResult<JpegImage> jpeg;
    std::uint32_t width, height;
  } kCases[] = {
      {"fit never enlarges", image_fit_jpeg(small, 4096, 85), 100, 50},
      {"thumbnail enlarges to 256", image_thumbnail(small), 256, 128},
      {"fit scales down", image_fit_jpeg(tall, 256, 85), 77, 256},
      {"fit of exactly the side is unscaled", image_fit_jpeg(tall, 1000, 85), 300, 1000},
      {"thumbnail scales down", image_thumbnail(tall), 77, 256},
      {"blurred keeps the decoded size", image_blurred(marked_file(300, 1000, ".png")), 300, 1000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(c.jpeg.ok()) << c.jpeg.error().message();
    EXPECT_EQ(c.jpeg->width, c.width);
    EXPECT_EQ(c.jpeg->height, c.height);
    // The bytes are decoded as well, since the reported size could differ from the encoded one.
    const Image back = decoded(c.jpeg->bytes);
    EXPECT_EQ(back.width(), c.width);
    EXPECT_EQ(back.height(), c.height);
  }
}

TEST(ImageEncode, NoOutputCarriesExif) {
  const ByteVec tiff = build_tiff({.ifd0 = {short_entry(0x0112, 6), ascii_entry(0x010F, "Acme\0")},
                                   .gps = {ascii_entry(0x0001, "N\0")}});
  const ByteVec source = jpeg_with_exif(marked_file(64, 48, ".jpg"), tiff);
  // Makes sure the source does carry the segment, otherwise the checks below would pass without
  // proving anything.
  ASSERT_TRUE(has_app1(source));
  const Image image = decoded(source);
  // image_blurred takes the file bytes and so meets the Exif data itself; the other three start
  // from decoded pixels.
  const ImageResult<JpegImage> outputs[] = {image_encode_jpeg(image, 90),
                                            image_fit_jpeg(image, 32, 85), image_thumbnail(image),
                                            image_blurred(source)};
  for (const auto& out : outputs) {
    ASSERT_TRUE(out.ok()) << out.error().message();
    EXPECT_FALSE(has_app1(out->bytes));
  }
}

// A 2 x 2 image needs 2 * 2 * 4 = 16 bytes. A longer buffer is accepted, a shorter one or a zero
// side is not. In the last case a product computed in 32 bits would wrap around to 4 and let the
// 16-byte buffer pass.
TEST(ImageEncode, FromRgbaChecksItsBuffer) {
  EXPECT_TRUE(image_from_rgba(2, 2, std::vector<std::uint8_t>(16, 9)).has_value());
  EXPECT_TRUE(image_from_rgba(2, 2, std::vector<std::uint8_t>(20, 9)).has_value());
  EXPECT_FALSE(image_from_rgba(2, 2, std::vector<std::uint8_t>(15, 9)).has_value());
  EXPECT_FALSE(image_from_rgba(0, 2, std::vector<std::uint8_t>(16, 9)).has_value());
  EXPECT_FALSE(image_from_rgba(UINT32_MAX, UINT32_MAX, std::vector<std::uint8_t>(16)).has_value());
}

// The valid range is 0 to 100. Values outside it must be reported as errors and not clamped, and 0
// itself is a legal quality.
TEST(ImageEncode, QualityOutsideItsRangeIsAnError) {
  const Image image = decoded(marked_file(8, 8, ".png"));
  EXPECT_FALSE(image_encode_jpeg(image, 101).ok());
  EXPECT_FALSE(image_encode_jpeg(image, -1).ok());
  EXPECT_TRUE(image_encode_jpeg(image, 0).ok());
}

}  // namespace
}  // namespace qm::media
