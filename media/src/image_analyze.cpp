/*
 * Collects the facts shown about an image, namely its upright size, orientation, capture time,
 * camera and presence of GPS data, without decoding it to a raster. read_exif locates the EXIF
 * block, has libexif parse it and reduces the entries to ExifFacts. image_analyze then combines
 * these with the size from the file header, which takes precedence over the size in the EXIF data.
 * Missing or unusable EXIF data is no error: the defaults stay in place.
 */
#include <libexif/exif-data.h>

#include <memory>
#include <string_view>

#include "exif_block.h"
#include "image_decoder.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/media/image_info.h"

namespace qm::media {
namespace {

constexpr ExifTag kOrientation = static_cast<ExifTag>(0x0112);
constexpr ExifTag kDateTimeOriginal = static_cast<ExifTag>(0x9003);
constexpr ExifTag kDateTime = static_cast<ExifTag>(0x0132);
constexpr ExifTag kMake = static_cast<ExifTag>(0x010F);
constexpr ExifTag kModel = static_cast<ExifTag>(0x0110);
constexpr ExifTag kPixelXDimension = static_cast<ExifTag>(0xA002);
constexpr ExifTag kPixelYDimension = static_cast<ExifTag>(0xA003);
// libexif reads at most one APP1 segment's worth of data.
constexpr std::size_t kMaxExifBytes = 0xFFFF - 8;

struct ExifDataDeleter {
  void operator()(ExifData* d) const { exif_data_unref(d); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataDeleter>;

// Parses a block that starts at the TIFF header. libexif expects the "Exif" prefix that
// find_exif_block has removed, so it is put back, and whatever lies beyond kMaxExifBytes is cut
// off.
ExifDataPtr parse_exif(const std::vector<std::uint8_t>& block) {
  ExifDataPtr data(exif_data_new());
  if (!data)
    return nullptr;
  // Without these options libexif neither drops tags it does not know nor "fixes" the data by
  // adding mandatory tags with invented values.
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  std::vector<std::uint8_t> with_header = {'E', 'x', 'i', 'f', 0, 0};
  const std::size_t take = block.size() < kMaxExifBytes ? block.size() : kMaxExifBytes;
  with_header.insert(with_header.end(), block.begin(), block.begin() + take);
  exif_data_load_data(data.get(), with_header.data(), static_cast<unsigned>(with_header.size()));
  return data;
}

// Reads the first component of a numeric entry in the byte order of the EXIF data. Writers may
// store the same tag as SHORT or LONG, so the format is taken from the entry, and its size is
// checked before the bytes are read. Other formats count as absent.
std::optional<std::uint32_t> first_unsigned(ExifData* data, ExifEntry* e) {
  if (e == nullptr || e->components < 1 || e->data == nullptr)
    return std::nullopt;
  const ExifByteOrder order = exif_data_get_byte_order(data);
  switch (e->format) {
    case EXIF_FORMAT_BYTE:
      if (e->size < 1)
        return std::nullopt;
      return e->data[0];
    case EXIF_FORMAT_SHORT:
      if (e->size < 2)
        return std::nullopt;
      return exif_get_short(e->data, order);
    case EXIF_FORMAT_LONG:
      if (e->size < 4)
        return std::nullopt;
      return exif_get_long(e->data, order);
    default:
      return std::nullopt;
  }
}

// The first text value of an ASCII field: up to its first NUL, decoded leniently, trimmed of
// white space; empty counts as absent.
std::optional<std::string> exif_text(ExifEntry* e) {
  if (e == nullptr || e->format != EXIF_FORMAT_ASCII || e->data == nullptr)
    return std::nullopt;
  std::span<const std::uint8_t> raw(e->data, e->size);
  for (std::size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == 0) {
      raw = raw.first(i);
      break;
    }
  }
  // The span may cover the whole field when it has no NUL, so the length is passed explicitly.
  const std::string decoded =
      lossy_utf8(std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()));
  const std::string_view trimmed = trim_white_space(decoded);
  if (trimmed.empty())
    return std::nullopt;
  return std::string(trimmed);
}

// Joins maker and model without repeating the maker: "Acme" and "Acme X1" give "Acme X1", and so
// do "Acme" and "X1". The prefix test is case-sensitive. With only one of them present that one is
// returned, with neither the result is empty.
std::optional<std::string> combine_camera(std::optional<std::string> make,
                                          std::optional<std::string> model) {
  if (make && model) {
    if (model->starts_with(*make))
      return model;
    return *make + " " + *model;
  }
  return make ? make : model;
}

// What read_exif found; the initial values stand for an image without EXIF data, with 1 meaning
// already upright.
struct ExifFacts {
  std::uint16_t orientation = 1;
  std::optional<std::string> taken_at;
  std::optional<std::string> camera;
  bool has_gps = false;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> size;
};

ExifFacts read_exif(std::span<const std::uint8_t> bytes) {
  ExifFacts facts;
  const auto block = find_exif_block(bytes);
  if (!block)
    return facts;
  const ExifDataPtr data = parse_exif(*block);
  if (!data)
    return facts;
  // These directories belong to `data` and are valid only while it lives; the facts hold copies.
  ExifContent* ifd0 = data->ifd[EXIF_IFD_0];
  ExifContent* exif = data->ifd[EXIF_IFD_EXIF];
  ExifContent* gps = data->ifd[EXIF_IFD_GPS];

  const auto orientation = first_unsigned(data.get(), exif_content_get_entry(ifd0, kOrientation));
  // EXIF defines orientations 1 to 8; any other value leaves the default of 1.
  if (orientation && *orientation >= 1 && *orientation <= 8) {
    facts.orientation = static_cast<std::uint16_t>(*orientation);
  }
  // The time of capture is preferred, with the general date of the file as the fallback. The text
  // is kept as written, not parsed as a date.
  facts.taken_at = exif_text(exif_content_get_entry(exif, kDateTimeOriginal));
  if (!facts.taken_at)
    facts.taken_at = exif_text(exif_content_get_entry(ifd0, kDateTime));
  // Any entry in the GPS directory counts, even one that is not a coordinate.
  facts.has_gps = gps != nullptr && gps->count > 0;
  facts.camera = combine_camera(exif_text(exif_content_get_entry(ifd0, kMake)),
                                exif_text(exif_content_get_entry(ifd0, kModel)));
  const auto x = first_unsigned(data.get(), exif_content_get_entry(exif, kPixelXDimension));
  const auto y = first_unsigned(data.get(), exif_content_get_entry(exif, kPixelYDimension));
  // One side alone is of no use, so both must be present.
  if (x && y)
    facts.size = std::make_pair(*x, *y);
  return facts;
}

}  // namespace

ImageInfo image_analyze(std::span<const std::uint8_t> bytes) {
  ExifFacts facts = read_exif(bytes);
  ImageInfo info;
  info.orientation = facts.orientation;
  info.taken_at = std::move(facts.taken_at);
  info.camera = std::move(facts.camera);
  info.has_gps = facts.has_gps;
  // Orientations 5 to 8 include a quarter turn. An image stored as 4000x3000 with orientation 6 is
  // reported as 3000x4000.
  const bool swap = facts.orientation >= 5;
  // Provisional size, kept only when the header below cannot be read.
  if (facts.size) {
    info.width = swap ? facts.size->second : facts.size->first;
    info.height = swap ? facts.size->first : facts.size->second;
  }
  // Only the decodable formats are probed: a HEIF header reports the upright size already, and
  // swapping it again by the EXIF orientation would turn it sideways.
  if (const auto header = read_header_size(bytes); header.ok()) {
    info.width = swap ? header->height : header->width;
    info.height = swap ? header->width : header->height;
  }
  return info;
}

}  // namespace qm::media
