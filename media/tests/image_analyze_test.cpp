/*
 * Builds small image files in memory, runs image_analyze on them and checks the orientation,
 * sizes, camera text, date and GPS flag it reports. Most cases put a hand-made TIFF block into a
 * marked picture, so the header and the Exif data can be made to agree, to disagree or to be
 * damaged. The tables also fix which source wins when several give the same fact. The tests share
 * no changing state and can run in any order.
 */
#include "qm/media/image_info.h"

#include <gtest/gtest.h>

#include "exif_builder.h"
#include "heif_fixture.h"
#include "vips_fixtures.h"

namespace qm::media {
namespace {

using namespace testing;

// Make, model, orientation and date go into the first directory (ifd0) in these tests. The
// original date and the pixel sizes go into the Exif directory.
constexpr std::uint16_t kMake = 0x010F, kModel = 0x0110, kOrientation = 0x0112;
constexpr std::uint16_t kDateTime = 0x0132, kDateTimeOriginal = 0x9003;
constexpr std::uint16_t kPixelX = 0xA002, kPixelY = 0xA003;

// The JPEG header says 64 x 48 whatever the Exif entries claim, which lets a test tell the two
// sources apart.
ByteVec jpeg_64x48_with(const TiffParts& parts) {
  return jpeg_with_exif(marked_file(64, 48, ".jpg"), build_tiff(parts));
}

// Reported sizes are those of the upright picture, so width and height trade places even though
// the file stores 64 x 48.
TEST(ImageAnalyze, OrientationSwapsBothSizes) {
  // EXIF and header agree on 64 x 48; orientation 6 stands the picture up.
  const ImageInfo info = image_analyze(
      jpeg_64x48_with({.ifd0 = {short_entry(kOrientation, 6)},
                       .exif = {short_entry(kPixelX, 64), short_entry(kPixelY, 48)}}));
  EXPECT_EQ(info.orientation, 6);
  EXPECT_EQ(info.width, 48u);
  EXPECT_EQ(info.height, 64u);
}

// An orientation is accepted from a byte, short or long entry as long as it lies in 1 to 8.
// Anything else, 0 and 9 included, falls back to 1, which means the picture is already upright.
TEST(ImageAnalyze, OrientationValueTypes) {
  const struct {
    const char* name;
    TiffEntry entry;
    std::uint16_t expected;
  } kCases[] = {
      {"short", short_entry(kOrientation, 8), 8},
      {"byte", byte_entry(kOrientation, 3), 3},
      {"long", long_entry(kOrientation, 5), 5},
      {"zero is invalid", short_entry(kOrientation, 0), 1},
      {"nine is invalid", short_entry(kOrientation, 9), 1},
      {"text is not a number", ascii_entry(kOrientation, "6\0"), 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(image_analyze(jpeg_64x48_with({.ifd0 = {c.entry}})).orientation, c.expected);
  }
}

// The camera is the make followed by the model, with the make left out when the model already
// begins with it: "Acme" and "Z-1" give "Acme Z-1", but "Acme" and "Acme X100" give "Acme X100".
// Padding is trimmed, and a text left blank counts as absent. A bad byte such as 0xFF becomes the
// three UTF-8 bytes of the replacement character.
TEST(ImageAnalyze, CameraAndDateTexts) {
  using namespace std::string_view_literals;
  const struct {
    const char* name;
    std::vector<TiffEntry> ifd0;
    std::vector<TiffEntry> exif;
    std::optional<std::string> camera;
    std::optional<std::string> taken_at;
  } kCases[] = {
      {"model that begins with the make",
       {ascii_entry(kMake, "Acme\0"sv), ascii_entry(kModel, "Acme X100\0"sv)},
       {},
       "Acme X100",
       {}},
      {"model without the make",
       {ascii_entry(kMake, "Acme\0"sv), ascii_entry(kModel, "Z-1\0"sv)},
       {},
       "Acme Z-1",
       {}},
      {"make alone, padded", {ascii_entry(kMake, "  Acme \0\0"sv)}, {}, "Acme", {}},
      {"model alone", {ascii_entry(kModel, "Z-1"sv)}, {}, "Z-1", {}},
      {"blank make counts as absent",
       {ascii_entry(kMake, "   \0"sv), ascii_entry(kModel, "Z-1\0"sv)},
       {},
       "Z-1",
       {}},
      {"text after the first NUL is ignored",
       {ascii_entry(kMake, "Acme\0Other\0"sv)},
       {},
       "Acme",
       {}},
      {"invalid UTF-8 is replaced",
       {ascii_entry(kMake, "Ac\xFFme\0"sv)},
       {},
       "Ac\xEF\xBF\xBDme",
       {}},
      {"original date before date",
       {ascii_entry(kDateTime, "2020:01:01 00:00:00\0"sv)},
       {ascii_entry(kDateTimeOriginal, "2024:05:01 10:20:30\0"sv)},
       {},
       "2024:05:01 10:20:30"},
      {"date when no original date",
       {ascii_entry(kDateTime, "2020:01:01 00:00:00\0"sv)},
       {},
       {},
       "2020:01:01 00:00:00"},
      {"empty original date falls back",
       {ascii_entry(kDateTime, "2020:01:01 00:00:00\0"sv)},
       {ascii_entry(kDateTimeOriginal, "\0"sv)},
       {},
       "2020:01:01 00:00:00"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImageInfo info = image_analyze(jpeg_64x48_with({.ifd0 = c.ifd0, .exif = c.exif}));
    EXPECT_EQ(info.camera, c.camera);
    EXPECT_EQ(info.taken_at, c.taken_at);
    // No row has a GPS directory, so camera and date entries alone must not set the flag.
    EXPECT_FALSE(info.has_gps);
  }
}

// One TIFF block is put into each container, which shows that the lookup finds it wherever the
// format keeps it. The TIFF row is built from entries instead, because there the file itself is
// the block.
TEST(ImageAnalyze, ExifFromEveryContainer) {
  // The explicit length of 5 keeps the closing NUL in the entry; a view made from the bare literal
  // would stop before it.
  const ByteVec tiff = build_tiff({.ifd0 = {ascii_entry(kMake, std::string_view("Acme\0", 5))},
                                   .gps = {ascii_entry(0x0001, std::string_view("N\0", 2))}});
  VipsRef heif_source = marked_image(64, 48);
  const struct {
    const char* name;
    ByteVec file;
  } kCases[] = {
      {"jpeg", jpeg_with_exif(marked_file(64, 48, ".jpg"), tiff)},
      {"png", png_with_exif(marked_file(64, 48, ".png"), tiff)},
      {"webp", webp_with_exif(marked_file(64, 48, ".webp[strip]"), tiff, 64, 48)},
      {"tiff", tiny_tiff(64, 48, {ascii_entry(kMake, std::string_view("Acme\0", 5))}, {},
                         {ascii_entry(0x0001, std::string_view("N\0", 2))})},
      {"heif", encode_heic(heif_source.get(), heif_orientation_normal, tiff)},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImageInfo info = image_analyze(c.file);
    EXPECT_EQ(info.camera, "Acme");
    EXPECT_TRUE(info.has_gps);
  }
}

// A size read from the file header beats the Exif size, so 4000 x 3000 in a 64 x 48 JPEG is
// ignored. For HEIF the Exif size is the only source, and it counts only when both sides are
// there. With no usable source both sides are 0.
TEST(ImageAnalyze, SizesFromHeaderOrExif) {
  // The two sides use different integer types on purpose of coverage: a long and a short must both
  // be read.
  const ByteVec exif_only_size =
      build_tiff({.exif = {long_entry(kPixelX, 4000), short_entry(kPixelY, 3000)}});
  VipsRef heif_source = marked_image(64, 48);
  const ByteVec one_side = build_tiff({.exif = {long_entry(kPixelX, 4000)}});
  const struct {
    const char* name;
    ByteVec file;
    std::uint32_t width, height;
  } kCases[] = {
      {"header replaces the exif size", jpeg_with_exif(marked_file(64, 48, ".jpg"), exif_only_size),
       64, 48},
      {"png without exif", marked_file(40, 20, ".png"), 40, 20},
      {"bmp header", bmp_file(7, 5, 0, 0, 0), 7, 5},
      {"heif takes the exif size, its header is not probed",
       encode_heic(heif_source.get(), heif_orientation_normal, exif_only_size), 4000, 3000},
      {"garbage gives no size", bytes_of("garbage"), 0, 0},
      {"exif with one dimension is ignored",
       encode_heic(heif_source.get(), heif_orientation_normal, one_side), 0, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImageInfo info = image_analyze(c.file);
    EXPECT_EQ(info.width, c.width);
    EXPECT_EQ(info.height, c.height);
  }
}

TEST(ImageAnalyze, DamagedExifGivesDefaults) {
  ByteVec tiff = build_tiff({.ifd0 = {short_entry(kOrientation, 6), ascii_entry(kMake, "Acme")}});
  // Bytes 4 to 7 of a TIFF header hold the offset of the first directory. Changing one of them
  // makes both entries unreachable, while the JPEG around the block stays valid.
  tiff[7] = 0xF0;  // first IFD far past the end
  const ImageInfo info = image_analyze(jpeg_with_exif(marked_file(64, 48, ".jpg"), tiff));
  EXPECT_EQ(info.orientation, 1);
  EXPECT_FALSE(info.camera.has_value());
  // The width still comes from the JPEG header. It stays 64 because the lost orientation 6 no
  // longer swaps the sides.
  EXPECT_EQ(info.width, 64u);
}

}  // namespace
}  // namespace qm::media
