/*
 * Opens the primary image of a HEIF file held in memory and returns it with its context, or fills
 * in an error text and returns an empty pair.
 */
#include "heif_context.h"

#include "qm/media/image.h"

namespace qm::media {

HeifPrimary open_heif_primary(std::span<const std::uint8_t> bytes, std::string& error) {
  HeifContextPtr context(heif_context_alloc());
  if (!context) {
    error = "heif_context_alloc";
    return {};
  }
  // Set before reading, so that the limit already holds while the file is parsed.
  heif_context_set_maximum_image_size_limit(context.get(), static_cast<int>(kMaxImageSide));
  heif_error e = heif_context_read_from_memory_without_copy(context.get(), bytes.data(),
                                                            bytes.size(), nullptr);
  if (e.code != heif_error_Ok) {
    error = e.message != nullptr ? e.message : "heif read";
    return {};
  }
  heif_image_handle* handle = nullptr;
  e = heif_context_get_primary_image_handle(context.get(), &handle);
  if (e.code != heif_error_Ok) {
    error = e.message != nullptr ? e.message : "heif primary image";
    return {};
  }
  // The handle is declared after the context and is therefore released first.
  return {std::move(context), HeifHandlePtr(handle)};
}

}  // namespace qm::media
