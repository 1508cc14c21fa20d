#include "qm/media/strip.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "byte_builder.h"

namespace qm::media {
namespace {

using namespace std::string_view_literals;
using testing::bytes_of;
using testing::ByteVec;
using testing::cat;
using testing::jpeg_segment;
using testing::png_chunk;
using testing::riff_chunk;
using testing::webp_file;

// JPEG pieces, each a whole segment.
const ByteVec kSoi{0xFF, 0xD8};
const ByteVec kEoi{0xFF, 0xD9};
const ByteVec kApp0 = jpeg_segment(0xE0, bytes_of("JFIF\0\x01\x01\0\0\x01\0\x01\0\0"sv));
const ByteVec kExif = jpeg_segment(0xE1, bytes_of("Exif\0\0MM\0*\0\0\0\x08\0\x02\x88\x25"sv));
const ByteVec kXmp = jpeg_segment(0xE1, bytes_of("http://ns.adobe.com/xap/1.0/\0<x:xmpmeta/>"sv));
const ByteVec kExtendedXmp =
    jpeg_segment(0xE1, bytes_of("http://ns.adobe.com/xmp/extension/\0ABCDEF"sv));
const ByteVec kOtherApp1 = jpeg_segment(0xE1, bytes_of("Other\0data"sv));
const ByteVec kShortExif = jpeg_segment(0xE1, bytes_of("Exif"));  // 8 bytes: too short to test
const ByteVec kIcc = jpeg_segment(0xE2, bytes_of("ICC_PROFILE\0\x01\x01profile"sv));
const ByteVec kMpf = jpeg_segment(0xE2, bytes_of("MPF\0II*\0"sv));
const ByteVec kIptc = jpeg_segment(0xED, bytes_of("Photoshop 3.0\0"sv));
const ByteVec kCom = jpeg_segment(0xFE, bytes_of("a comment"));
const ByteVec kDqt = jpeg_segment(0xDB, ByteVec(65, 0x01));
const ByteVec kSof0 = jpeg_segment(0xC0, bytes_of("\x08\0\x10\0\x10\x01\x01\x11\0"sv));
const ByteVec kDht = jpeg_segment(0xC4, ByteVec(20, 0x02));
const ByteVec kSos = jpeg_segment(0xDA, bytes_of("\x01\x01\0\0\x3F\0"sv));
// Entropy-coded data with a stuffed zero and a restart marker, which do not end the scan.
const ByteVec kScanData{0x12, 0x34, 0xFF, 0x00, 0x56, 0xFF, 0xD0, 0x78};

ByteVec minimal_exif(std::uint8_t orientation) {
  return {0xFF, 0xE1, 0x00, 0x22, 'E',  'x',         'i',  'f',  0x00, 0x00, 'M',  'M',
          0x00, 0x2A, 0x00, 0x00, 0x00, 0x08,        0x00, 0x01, 0x01, 0x12, 0x00, 0x03,
          0x00, 0x00, 0x00, 0x01, 0x00, orientation, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
}

const ByteVec kTables = cat({kDqt, kSof0, kDht});
const ByteVec kImage = cat({kSos, kScanData, kEoi});

struct StripCase {
  const char* name;
  ByteVec input;
  std::uint16_t orientation;
  std::optional<ByteVec> expected;
};

const StripCase kJpegCases[] = {
    {"exif and xmp dropped, orientation 6 kept in a minimal block after APP0",
     cat({kSoi, kApp0, kExif, kXmp, kTables, kImage}), 6,
     cat({kSoi, kApp0, minimal_exif(6), kTables, kImage})},
    {"orientation 1 writes no exif block", cat({kSoi, kApp0, kExif, kXmp, kTables, kImage}), 1,
     cat({kSoi, kApp0, kTables, kImage})},
    {"orientation above 8 writes no exif block", cat({kSoi, kExif, kTables, kImage}), 9,
     cat({kSoi, kTables, kImage})},
    {"exif right after SOI is replaced by the minimal block", cat({kSoi, kExif, kTables, kImage}),
     8, cat({kSoi, minimal_exif(8), kTables, kImage})},
    {"icc profile kept, comment, iptc and extended xmp dropped",
     cat({kSoi, kIcc, kCom, kIptc, kExtendedXmp, kTables, kImage}), 1,
     cat({kSoi, kIcc, kTables, kImage})},
    {"other app1 and a too-short exif app1 are kept",
     cat({kSoi, kOtherApp1, kShortExif, kTables, kImage}), 1,
     cat({kSoi, kOtherApp1, kShortExif, kTables, kImage})},
    {"fill bytes before a marker are not copied",
     cat({kSoi, ByteVec{0xFF, 0xFF}, kDqt, kSof0, kDht, kImage}), 1, cat({kSoi, kTables, kImage})},
    {"an appended image with its own exif after EOI is dropped",
     cat({kSoi, kApp0, kMpf, kTables, kImage, kSoi, kExif, kTables, kImage}), 1,
     cat({kSoi, kApp0, kTables, kImage})},
    {"junk after EOI is dropped", cat({kSoi, kTables, kImage, bytes_of("trailer")}), 1,
     cat({kSoi, kTables, kImage})},
    {"progressive scans keep tables and lose metadata between scans",
     cat({kSoi, kTables, kSos, kScanData, kDht, kCom, kExif, kSos, kScanData, kEoi}), 3,
     cat({kSoi, minimal_exif(3), kTables, kSos, kScanData, kDht, kSos, kScanData, kEoi})},
    {"EOI before any scan ends the output", cat({kSoi, kApp0, kEoi, kTables}), 1,
     cat({kSoi, kApp0, kEoi})},
    {"cut inside a segment header", cat({kSoi, kApp0, ByteVec{0xFF, 0xDB, 0x00}}), 1, std::nullopt},
    {"segment running past the end", cat({kSoi, ByteVec{0xFF, 0xDB, 0x00, 0x40, 0x01}}), 1,
     std::nullopt},
    {"segment length below 2", cat({kSoi, ByteVec{0xFF, 0xDB, 0x00, 0x01}, kImage}), 1,
     std::nullopt},
    {"missing marker byte", cat({kSoi, ByteVec{0x00, 0xDB, 0x00, 0x04, 0, 0}, kImage}), 1,
     std::nullopt},
    {"fill bytes up to the end", cat({kSoi, ByteVec{0xFF, 0xFF, 0xFF}}), 1, std::nullopt},
    {"scan without EOI", cat({kSoi, kTables, kSos, kScanData}), 1, std::nullopt},
    {"SOI alone", kSoi, 6, std::nullopt},
};

void check(const StripCase& c) {
  SCOPED_TRACE(c.name);
  const auto out = image_strip_metadata(c.input, c.orientation);
  ASSERT_EQ(out.has_value(), c.expected.has_value());
  if (out) {
    EXPECT_EQ(*out, *c.expected);
  }
}

TEST(StripJpeg, SegmentsAreKeptOrDropped) {
  for (const StripCase& c : kJpegCases)
    check(c);
}

const ByteVec kPngSignature = bytes_of("\x89PNG\r\n\x1A\n");
const ByteVec kIhdr = png_chunk("IHDR", ByteVec(13, 1));
const ByteVec kIdat = png_chunk("IDAT", ByteVec(7, 2));
const ByteVec kIend = png_chunk("IEND", {});

const StripCase kPngCases[] = {
    {"text and exif chunks dropped, iCCP and tIME kept, output ends at IEND",
     cat({kPngSignature, kIhdr, png_chunk("tEXt", bytes_of("Author\0me"sv)),
          png_chunk("iTXt", bytes_of("k\0\0\0\0\0v"sv)), png_chunk("zTXt", bytes_of("k\0\0xx"sv)),
          png_chunk("eXIf", bytes_of("MM\0*")), png_chunk("iCCP", bytes_of("p\0\0z")),
          png_chunk("tIME", ByteVec(7, 3)), kIdat, kIend, bytes_of("after")}),
     1,
     cat({kPngSignature, kIhdr, png_chunk("iCCP", bytes_of("p\0\0z")),
          png_chunk("tIME", ByteVec(7, 3)), kIdat, kIend})},
    {"chunk types compare case-sensitively", cat({kPngSignature, png_chunk("text", {}), kIend}), 1,
     cat({kPngSignature, png_chunk("text", {}), kIend})},
    {"no IEND", cat({kPngSignature, kIhdr, kIdat}), 1, std::nullopt},
    {"chunk past the end",
     cat({kPngSignature, kIhdr, ByteVec{0, 0, 1, 0, 'I', 'D', 'A', 'T', 0, 0, 0, 0}}), 1,
     std::nullopt},
    {"length that would wrap",
     cat({kPngSignature, ByteVec{0xFF, 0xFF, 0xFF, 0xFF, 'I', 'D', 'A', 'T', 0, 0, 0, 0}, kIend}),
     1, std::nullopt},
};

TEST(StripPng, ChunksAreKeptOrDropped) {
  for (const StripCase& c : kPngCases)
    check(c);
}

ByteVec vp8x(std::uint8_t flags) {
  return riff_chunk("VP8X", {flags, 0, 0, 0, 9, 0, 0, 9, 0, 0});
}
const ByteVec kIccp = riff_chunk("ICCP", bytes_of("profile!"));
const ByteVec kVp8 = riff_chunk("VP8 ", ByteVec(10, 0x9D));

ByteVec webp_size_header(std::size_t chunk_bytes) {
  ByteVec v = bytes_of("RIFF");
  testing::put_le32(v, static_cast<std::uint32_t>(chunk_bytes + 4));
  v.insert(v.end(), {'W', 'E', 'B', 'P'});
  return v;
}

const StripCase kWebpCases[] = {
    {"exif and xmp dropped, their flags cleared, riff size recomputed",
     webp_file({vp8x(0x2C), kIccp, kVp8, riff_chunk("EXIF", bytes_of("MM\0*")),
                riff_chunk("XMP ", bytes_of("<x/>"))}),
     1, webp_file({vp8x(0x20), kIccp, kVp8})},
    {"odd-sized exif chunk takes its pad byte with it",
     webp_file({vp8x(0x08), riff_chunk("EXIF", bytes_of("MM\0*\0")), kVp8}), 1,
     webp_file({vp8x(0x00), kVp8})},
    {"the input's riff size is not consulted", cat({bytes_of("RIFF\xFF\xFF\xFF\x0FWEBP"), kVp8}), 1,
     webp_file({kVp8})},
    {"fewer than 8 trailing bytes are dropped", cat({webp_file({kVp8}), bytes_of("abc")}), 1,
     webp_file({kVp8})},
    {"chunk past the end", cat({webp_size_header(18), bytes_of("VP8 \x20\0\0\0"), ByteVec(10, 0)}),
     1, std::nullopt},
};

TEST(StripWebp, ChunksAreKeptOrDropped) {
  for (const StripCase& c : kWebpCases)
    check(c);
}

TEST(StripMetadata, OtherFormatsGiveNothing) {
  const struct {
    const char* name;
    ByteVec input;
  } kCases[] = {
      {"empty", {}},
      {"one byte", {0xFF}},
      {"tiff", bytes_of("II*\0\x08\0\0\0\0\0"sv)},
      {"heic", bytes_of("\0\0\0\x18"
                        "ftypheic\0\0\0\0mif1heic"sv)},
      {"gif", bytes_of("GIF89a")},
      {"png signature cut", bytes_of("\x89PNG\r\n")},
      {"riff that is not webp", bytes_of("RIFF\0\0\0\0WAVEfmt ")},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(image_strip_metadata(c.input, 6).has_value());
  }
}

}  // namespace
}  // namespace qm::media
