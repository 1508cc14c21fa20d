#include "byte_view.h"
#include "exif_block.h"
#include "heif_context.h"

namespace qm::media {
namespace {

// An Exif item is at most this large; larger ones are not read.
constexpr std::size_t kMaxHeifExifBytes = 1024 * 1024;

}  // namespace

std::optional<std::vector<std::uint8_t>> heif_exif_block(std::span<const std::uint8_t> bytes) {
  std::string error;
  HeifPrimary heif = open_heif_primary(bytes, error);
  if (!heif.handle)
    return std::nullopt;
  heif_item_id id = 0;
  if (heif_image_handle_get_list_of_metadata_block_IDs(heif.handle.get(), "Exif", &id, 1) < 1) {
    return std::nullopt;
  }
  const std::size_t size = heif_image_handle_get_metadata_size(heif.handle.get(), id);
  if (size < 4 || size > kMaxHeifExifBytes)
    return std::nullopt;
  std::vector<std::uint8_t> item(size);
  if (heif_image_handle_get_metadata(heif.handle.get(), id, item.data()).code != heif_error_Ok) {
    return std::nullopt;
  }
  // The item starts with the 32-bit offset of the TIFF header from the end of that field.
  const std::uint32_t offset = *bytes::be32(item, 0);
  if (offset > size - 4 || size - 4 - offset < 8)
    return std::nullopt;
  return std::vector<std::uint8_t>(item.begin() + 4 + offset, item.end());
}

}  // namespace qm::media
