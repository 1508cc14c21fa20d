/*
 * Calls image_derivatives on files of several kinds and checks which results it makes: replaced
 * content, a thumbnail, a preview, and the flags that say what became of the metadata. The strip
 * and compress switches go through the helper derive, and a table pairs them with the file kind
 * and its Exif entries. Where content is produced, it is analyzed or decoded again, so the bytes
 * are checked as well as the reported fields. A separate table covers the renaming to a .jpg
 * extension.
 */
#include "qm/media/image_derivatives.h"

#include <gtest/gtest.h>

#include "exif_builder.h"
#include "heif_fixture.h"
#include "qm/media/image_info.h"
#include "vips_fixtures.h"

namespace qm::media {
namespace {

using namespace testing;
using namespace std::string_view_literals;

// Camera and GPS entries count as metadata to remove, but the date does not. The decision table
// relies on that difference.
const TiffEntry kCamera = ascii_entry(0x0110, "Acme X100\0"sv);
const TiffEntry kGpsLatitudeRef = ascii_entry(0x0001, "N\0"sv);
const TiffEntry kDateTaken = ascii_entry(0x9003, "2024:05:01 10:20:30\0"sv);

ImageDerivatives derive(const ByteVec& file, FileKind kind, bool strip, bool compress) {
  return image_derivatives(file, kind, {.strip_metadata = strip, .compress = compress}, {});
}

// Stripping must leave the orientation in the file, because the stored pixels are not turned;
// without it viewers would show the picture lying on its side.
TEST(ImageDerivatives, StrippedJpegKeepsOnlyItsOrientation) {
  const ByteVec file = jpeg_with_exif(
      marked_file(64, 48, ".jpg"),
      build_tiff({.ifd0 = {short_entry(0x0112, 6), kCamera}, .gps = {kGpsLatitudeRef}}));
  const ImageDerivatives d = derive(file, FileKind::kWebImage, true, false);
  ASSERT_TRUE(d.content.has_value());
  EXPECT_TRUE(d.metadata_removed);
  EXPECT_FALSE(d.metadata_kept);
  // An empty MIME type means the content kept its format, as it does when a file is only stripped.
  EXPECT_FALSE(d.content_mime.has_value());
  const ImageInfo stripped = image_analyze(*d.content);
  EXPECT_EQ(stripped.orientation, 6);
  EXPECT_FALSE(stripped.has_gps);
  EXPECT_FALSE(stripped.camera.has_value());
  ASSERT_TRUE(d.thumb.has_value());
  // The upright picture is 48 x 64, so fitting it to 256 multiplies both sides by 4.
  EXPECT_EQ(d.thumb->width, 192u);  // upright: taller than wide
  EXPECT_EQ(d.thumb->height, 256u);
  EXPECT_EQ(d.width, 48u);
  EXPECT_EQ(d.height, 64u);
  EXPECT_FALSE(d.preview.has_value());  // web images get no preview
}

// Covers how the file kind, its metadata and the two switches combine. A file whose camera or GPS
// data cannot be removed on request is left unchanged and flagged as kept. Recompression drops
// such data even when stripping was not asked for.
TEST(ImageDerivatives, DecisionTable) {
  VipsRef heif_source = marked_image(64, 48);
  // 4100 is just above the 4096 limit for recompression, and a height of 8 keeps the fixture
  // small.
  VipsRef wide_source = marked_image(4100, 8);
  // The longer side equals the limit exactly, which shows that only larger images are
  // recompressed.
  VipsRef square_source = marked_image(4096, 8);
  const ByteVec wide_png = save(wide_source.get(), ".png");
  const ByteVec gps_exif = build_tiff({.gps = {kGpsLatitudeRef}});
  const struct {
    const char* name;
    ByteVec file;
    FileKind kind;
    bool strip, compress;
    // Expected results, in the order of the checks below: new content present, metadata removed,
    // metadata kept, thumbnail present, preview present.
    bool content, removed, kept, thumb, preview;
    // Set in each row that recompresses, even when the source was already a JPEG.
    std::optional<std::string> mime;
    // The width of the resulting picture: 4100 becomes 4096 after recompression. It falls back to
    // the Exif value of 300 when the pixels cannot be decoded, and is empty when no source gives a
    // size.
    std::optional<std::uint32_t> width;
  } kCases[] = {
      {"date alone is not metadata to remove",
       jpeg_with_exif(marked_file(64, 48, ".jpg"), build_tiff({.exif = {kDateTaken}})),
       FileKind::kWebImage,
       true,
       false,
       false,
       false,
       false,
       true,
       false,
       {},
       64},
      {"heic with a camera is kept as it is",
       encode_heic(heif_source.get(), heif_orientation_normal, build_tiff({.ifd0 = {kCamera}})),
       FileKind::kHeic,
       true,
       true,
       false,
       false,
       true,
       true,
       true,
       {},
       64},
      {"tiff with gps cannot be stripped",
       tiny_tiff(40, 30, {}, {}, {kGpsLatitudeRef}),
       FileKind::kImage,
       true,
       false,
       false,
       false,
       true,
       true,
       true,
       {},
       40},
      {"png over 4096 is recompressed", wide_png, FileKind::kWebImage, false, true, true, false,
       false, true, false, "image/jpeg", 4096},
      {"4096 itself is left alone",
       save(square_source.get(), ".png"),
       FileKind::kWebImage,
       false,
       true,
       false,
       false,
       false,
       true,
       false,
       {},
       4096},
      {"recompression removes gps without being asked",
       jpeg_with_exif(save(wide_source.get(), ".jpg"), gps_exif), FileKind::kWebImage, false, true,
       true, true, false, true, false, "image/jpeg", 4096},
      {"undecodable pixels keep the exif size",
       cat({jpeg_with_exif(bytes_of("\xFF\xD8"), build_tiff({.exif = {short_entry(0xA002, 300),
                                                                      short_entry(0xA003, 200)}})),
            bytes_of("\xFF\xDB garbage")}),
       FileKind::kWebImage,
       true,
       true,
       false,
       false,
       false,
       false,
       false,
       {},
       300},
      {"heic without a decodable image",
       bytes_of("\0\0\0\x18"
                "ftypheic\0\0\0\0mif1heic"sv),
       FileKind::kHeic,
       false,
       false,
       false,
       false,
       false,
       false,
       false,
       {},
       {}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    const ImageDerivatives d = derive(c.file, c.kind, c.strip, c.compress);
    EXPECT_EQ(d.content.has_value(), c.content);
    EXPECT_EQ(d.metadata_removed, c.removed);
    EXPECT_EQ(d.metadata_kept, c.kept);
    EXPECT_EQ(d.thumb.has_value(), c.thumb);
    EXPECT_EQ(d.preview.has_value(), c.preview);
    EXPECT_EQ(d.content_mime, c.mime);
    EXPECT_EQ(d.width, c.width);
  }
}

TEST(ImageDerivatives, RecompressedSize) {
  VipsRef wide = marked_image(4100, 8);
  const ImageDerivatives d = derive(save(wide.get(), ".png"), FileKind::kWebImage, false, true);
  ASSERT_TRUE(d.content.has_value());
  EXPECT_EQ(d.width, 4096u);
  // 8 * 4096 / 4100 is 7.99, which rounds back to 8; cutting off the fraction would give 7.
  EXPECT_EQ(d.height, 8u);
  auto back = image_decode(*d.content);
  ASSERT_TRUE(back.ok());
  // Decoding the new content proves that the bytes were really scaled, beyond what the reported
  // fields say.
  EXPECT_EQ(back->width(), 4096u);
}

// Only the part after the last dot is replaced, so "a.b.tif" keeps its "a.b". A leading dot does
// not start an extension, and a trailing dot is replaced rather than doubled.
TEST(ImageDerivatives, JpgExtension) {
  const struct {
    const char* name;
    const char* expected;
  } kCases[] = {{"photo.PNG", "photo.jpg"},
                {"a.b.tif", "a.b.jpg"},
                {"scan", "scan.jpg"},
                {".hidden", ".hidden.jpg"},
                {"trailing.", "trailing.jpg"}};
  for (const auto& c : kCases)
    EXPECT_EQ(with_jpg_extension(c.name), c.expected) << c.name;
}

}  // namespace
}  // namespace qm::media
