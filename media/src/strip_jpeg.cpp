#include <array>
#include <string_view>

#include "byte_view.h"
#include "strip_formats.h"

namespace qm::media {
namespace {

constexpr std::uint8_t kTem = 0x01;
constexpr std::uint8_t kRst0 = 0xD0;
constexpr std::uint8_t kRst7 = 0xD7;
constexpr std::uint8_t kSoi = 0xD8;
constexpr std::uint8_t kEoi = 0xD9;
constexpr std::uint8_t kSos = 0xDA;
constexpr std::uint8_t kApp0 = 0xE0;
constexpr std::uint8_t kApp1 = 0xE1;
constexpr std::uint8_t kApp2 = 0xE2;
constexpr std::uint8_t kApp13 = 0xED;
constexpr std::uint8_t kCom = 0xFE;

constexpr std::string_view kExifSignature("Exif\0", 5);
constexpr std::string_view kXmpSignature("http://ns.adobe.com/xap/1.0/\0", 29);
constexpr std::string_view kExtendedXmpSignature("http://ns.adobe.com/xmp/extension/\0", 35);
constexpr std::string_view kMpfSignature("MPF\0", 4);

// APP1 holding only the orientation tag: a big-endian TIFF header with one IFD of one entry.
std::array<std::uint8_t, 36> minimal_exif(std::uint16_t orientation) {
  return {0xFF,
          0xE1,
          0x00,
          0x22,
          'E',
          'x',
          'i',
          'f',
          0x00,
          0x00,
          'M',
          'M',
          0x00,
          0x2A,
          0x00,
          0x00,
          0x00,
          0x08,
          0x00,
          0x01,
          0x01,
          0x12,
          0x00,
          0x03,
          0x00,
          0x00,
          0x00,
          0x01,
          static_cast<std::uint8_t>(orientation >> 8),
          static_cast<std::uint8_t>(orientation),
          0x00,
          0x00,
          0x00,
          0x00,
          0x00,
          0x00};
}

bool stand_alone(std::uint8_t m) {
  return m == kTem || (m >= kRst0 && m <= kEoi);
}

// A segment's payload (after the length field) begins with `signature`, tested only when the
// whole segment, marker included, is long enough to hold it.
bool payload_starts(std::span<const std::uint8_t> segment, std::string_view signature) {
  return segment.size() >= 4 + signature.size() && bytes::has_at(segment, 4, signature);
}

bool is_dropped(std::uint8_t marker, std::span<const std::uint8_t> segment) {
  switch (marker) {
    case kApp1:
      return payload_starts(segment, kExifSignature) || payload_starts(segment, kXmpSignature) ||
             payload_starts(segment, kExtendedXmpSignature);
    case kApp2:
      // The multi-picture index describes the appended images, which are not kept.
      return payload_starts(segment, kMpfSignature);
    case kApp13:
    case kCom:
      return true;
    default:
      return false;
  }
}

// Position of the marker that ends the entropy-coded data starting at `p`: the first FF that is
// followed neither by a stuffed zero, nor by a restart marker, nor by another FF; nothing when
// the data runs to the end of the input.
std::optional<std::size_t> end_of_scan(std::span<const std::uint8_t> bytes, std::size_t p) {
  while (p + 1 < bytes.size()) {
    if (bytes[p] != 0xFF) {
      ++p;
      continue;
    }
    const std::uint8_t next = bytes[p + 1];
    if (next == 0x00 || (next >= kRst0 && next <= kRst7) || next == 0xFF) {
      ++p;
      continue;
    }
    return p;
  }
  return std::nullopt;
}

}  // namespace

// Walks the markers of the primary image to its EOI. The entropy-coded data after each SOS is
// copied unchanged, further table and scan segments of progressive files are kept, and metadata
// segments found between scans are dropped as before the first one. Bytes after the primary
// EOI are left out: phone cameras append depth maps and second images there, each with its own
// Exif block and location.
StripOutput strip_jpeg(std::span<const std::uint8_t> bytes, std::uint16_t orientation) {
  std::vector<std::uint8_t> out;
  out.reserve(bytes.size());
  out.insert(out.end(), {0xFF, kSoi});
  bool exif_written = orientation < 2 || orientation > 8;
  std::size_t p = 2;
  while (true) {
    if (p >= bytes.size() || bytes[p] != 0xFF)
      return std::nullopt;
    while (p + 1 < bytes.size() && bytes[p + 1] == 0xFF)
      ++p;
    if (p + 1 >= bytes.size())
      return std::nullopt;
    const std::uint8_t marker = bytes[p + 1];

    if (stand_alone(marker)) {
      out.insert(out.end(), {0xFF, marker});
      p += 2;
      if (marker == kEoi)
        return out;
      continue;
    }

    if (bytes.size() - p < 4)
      return std::nullopt;
    const std::uint16_t length = *bytes::be16(bytes, p + 2);
    if (length < 2 || length > bytes.size() - p - 2)
      return std::nullopt;
    const std::size_t end = p + 2 + length;

    if (!exif_written && marker != kApp0) {
      const auto block = minimal_exif(orientation);
      out.insert(out.end(), block.begin(), block.end());
      exif_written = true;
    }

    const auto segment = bytes.subspan(p, end - p);
    if (!is_dropped(marker, segment))
      out.insert(out.end(), segment.begin(), segment.end());

    if (marker == kSos) {
      const auto scan_end = end_of_scan(bytes, end);
      if (!scan_end)
        return std::nullopt;
      out.insert(out.end(), bytes.begin() + end, bytes.begin() + *scan_end);
      p = *scan_end;
    } else {
      p = end;
    }
  }
}

}  // namespace qm::media
