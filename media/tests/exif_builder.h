// media/tests/exif_builder.h — hand-made TIFF structures: EXIF blocks with chosen tags and tiny
// uncompressed TIFF files, written big-endian.
#pragma once

#include <string>
#include <vector>

#include "byte_builder.h"

namespace qm::media::testing {

struct TiffEntry {
  std::uint16_t tag;
  std::uint16_t type;  // 1 BYTE, 2 ASCII, 3 SHORT, 4 LONG, 5 RATIONAL
  std::uint32_t count;
  ByteVec value;  // big-endian, count * type size bytes
};

inline TiffEntry byte_entry(std::uint16_t tag, std::uint8_t v) {
  return {tag, 1, 1, {v}};
}
inline TiffEntry short_entry(std::uint16_t tag, std::uint16_t v) {
  ByteVec b;
  put_be16(b, v);
  return {tag, 3, 1, b};
}
inline TiffEntry long_entry(std::uint16_t tag, std::uint32_t v) {
  ByteVec b;
  put_be32(b, v);
  return {tag, 4, 1, b};
}
// An ASCII field holding exactly these bytes (add the NUL yourself when wanted).
inline TiffEntry ascii_entry(std::uint16_t tag, std::string_view bytes) {
  return {tag, 2, static_cast<std::uint32_t>(bytes.size()), ByteVec(bytes.begin(), bytes.end())};
}
inline TiffEntry rational_entry(std::uint16_t tag, std::uint32_t num, std::uint32_t den) {
  ByteVec b;
  put_be32(b, num);
  put_be32(b, den);
  return {tag, 5, 1, b};
}

struct TiffParts {
  std::vector<TiffEntry> ifd0 = {};
  std::vector<TiffEntry> exif = {};
  std::vector<TiffEntry> gps = {};
  ByteVec pixels = {};  // appended last; tag 273 (StripOffsets) is pointed at it
};

// Serialises a big-endian TIFF structure: header, IFD0, Exif IFD, GPS IFD, out-of-line values,
// then the pixel data.
inline ByteVec build_tiff(TiffParts parts) {
  constexpr std::uint16_t kExifPointer = 0x8769, kGpsPointer = 0x8825, kStripOffsets = 273;
  if (!parts.exif.empty())
    parts.ifd0.push_back(long_entry(kExifPointer, 0));
  if (!parts.gps.empty())
    parts.ifd0.push_back(long_entry(kGpsPointer, 0));
  auto ifd_size = [](const std::vector<TiffEntry>& ifd) {
    return ifd.empty() ? 0u : static_cast<std::uint32_t>(2 + 12 * ifd.size() + 4);
  };
  const std::uint32_t ifd0_at = 8;
  const std::uint32_t exif_at = ifd0_at + ifd_size(parts.ifd0);
  const std::uint32_t gps_at = exif_at + ifd_size(parts.exif);
  std::uint32_t data_at = gps_at + ifd_size(parts.gps);
  std::uint32_t data_size = 0;
  for (auto* ifd : {&parts.ifd0, &parts.exif, &parts.gps}) {
    for (const auto& e : *ifd) {
      if (e.value.size() > 4)
        data_size += static_cast<std::uint32_t>(e.value.size() + 1) & ~1u;
    }
  }
  const std::uint32_t pixels_at = data_at + data_size;

  ByteVec out = bytes_of(std::string_view("MM\0*\0\0\0\x08", 8));
  ByteVec data;
  auto write_ifd = [&](std::vector<TiffEntry>& ifd) {
    if (ifd.empty())
      return;
    put_be16(out, static_cast<std::uint32_t>(ifd.size()));
    for (auto& e : ifd) {
      if (e.tag == kExifPointer)
        e.value = {}, put_be32(e.value, exif_at);
      if (e.tag == kGpsPointer)
        e.value = {}, put_be32(e.value, gps_at);
      if (e.tag == kStripOffsets)
        e.value = {}, put_be32(e.value, pixels_at);
      put_be16(out, e.tag);
      put_be16(out, e.type);
      put_be32(out, e.count);
      if (e.value.size() <= 4) {
        ByteVec inline_value = e.value;
        inline_value.resize(4, 0);
        out.insert(out.end(), inline_value.begin(), inline_value.end());
      } else {
        put_be32(out, data_at + static_cast<std::uint32_t>(data.size()));
        data.insert(data.end(), e.value.begin(), e.value.end());
        if (data.size() % 2 == 1)
          data.push_back(0);
      }
    }
    put_be32(out, 0);
  };
  write_ifd(parts.ifd0);
  write_ifd(parts.exif);
  write_ifd(parts.gps);
  out.insert(out.end(), data.begin(), data.end());
  out.insert(out.end(), parts.pixels.begin(), parts.pixels.end());
  return out;
}

// A width x height uncompressed 8-bit RGB TIFF filled with one colour, with extra IFD0 tags and
// EXIF and GPS directories.
inline ByteVec tiny_tiff(std::uint16_t width, std::uint16_t height, std::vector<TiffEntry> extra,
                         std::vector<TiffEntry> exif = {}, std::vector<TiffEntry> gps = {}) {
  TiffParts parts;
  ByteVec bits;
  for (int i = 0; i < 3; ++i)
    put_be16(bits, 8);
  parts.ifd0 = {short_entry(256, width),
                short_entry(257, height),
                {258, 3, 3, bits},
                short_entry(259, 1),
                short_entry(262, 2),
                long_entry(273, 0),
                short_entry(277, 3),
                short_entry(278, height),
                long_entry(279, static_cast<std::uint32_t>(width) * height * 3)};
  parts.ifd0.insert(parts.ifd0.end(), extra.begin(), extra.end());
  std::stable_sort(parts.ifd0.begin(), parts.ifd0.end(),
                   [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
  parts.exif = std::move(exif);
  parts.gps = std::move(gps);
  parts.pixels.assign(static_cast<std::size_t>(width) * height * 3, 0x80);
  return build_tiff(std::move(parts));
}

inline std::uint32_t crc32(const ByteVec& data, std::size_t from) {
  std::uint32_t c = 0xFFFFFFFFu;
  for (std::size_t i = from; i < data.size(); ++i) {
    c ^= data[i];
    for (int k = 0; k < 8; ++k)
      c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  return c ^ 0xFFFFFFFFu;
}

// A PNG chunk with a correct CRC, as decoders check it.
inline ByteVec png_chunk_crc(std::string_view type, const ByteVec& data) {
  ByteVec v;
  put_be32(v, static_cast<std::uint32_t>(data.size()));
  for (char c : type)
    v.push_back(static_cast<std::uint8_t>(c));
  v.insert(v.end(), data.begin(), data.end());
  put_be32(v, crc32(v, 4));
  return v;
}

// The JPEG with an APP1 Exif segment holding `tiff` inserted right after SOI.
inline ByteVec jpeg_with_exif(const ByteVec& jpeg, const ByteVec& tiff) {
  ByteVec payload = bytes_of(std::string_view("Exif\0\0", 6));
  payload.insert(payload.end(), tiff.begin(), tiff.end());
  ByteVec out{0xFF, 0xD8};
  ByteVec seg = jpeg_segment(0xE1, payload);
  out.insert(out.end(), seg.begin(), seg.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

// The PNG with an eXIf chunk holding `tiff` inserted after IHDR.
inline ByteVec png_with_exif(const ByteVec& png, const ByteVec& tiff) {
  constexpr std::size_t kAfterIhdr = 8 + 25;
  ByteVec out(png.begin(), png.begin() + kAfterIhdr);
  ByteVec chunk = png_chunk_crc("eXIf", tiff);
  out.insert(out.end(), chunk.begin(), chunk.end());
  out.insert(out.end(), png.begin() + kAfterIhdr, png.end());
  return out;
}

// A simple (VP8 or VP8L) WebP file turned into an extended one carrying an EXIF chunk.
inline ByteVec webp_with_exif(const ByteVec& webp, const ByteVec& tiff, std::uint32_t width,
                              std::uint32_t height) {
  ByteVec vp8x{0x08, 0, 0, 0};
  for (std::uint32_t v : {width - 1, height - 1}) {
    vp8x.push_back(static_cast<std::uint8_t>(v));
    vp8x.push_back(static_cast<std::uint8_t>(v >> 8));
    vp8x.push_back(static_cast<std::uint8_t>(v >> 16));
  }
  // Keep only the image chunks of the source (libvips may write an extended file itself).
  ByteVec image;
  for (std::size_t p = 12; p + 8 <= webp.size();) {
    const std::uint32_t size = webp[p + 4] | webp[p + 5] << 8 | webp[p + 6] << 16 |
                               static_cast<std::uint32_t>(webp[p + 7]) << 24;
    const std::size_t end = std::min(webp.size(), p + 8 + size + (size % 2));
    const std::string_view type(reinterpret_cast<const char*>(&webp[p]), 4);
    if (type == "VP8 " || type == "VP8L" || type == "ALPH") {
      image.insert(image.end(), webp.begin() + p, webp.begin() + end);
    }
    p = end;
  }
  return webp_file({riff_chunk("VP8X", vp8x), image, riff_chunk("EXIF", tiff)});
}

}  // namespace qm::media::testing
