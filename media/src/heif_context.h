// media/src/heif_context.h — a libheif context over untrusted bytes, with its limits set.
#pragma once

#include <libheif/heif.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace qm::media {

struct HeifContextDeleter {
  void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HeifHandleDeleter {
  void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct HeifImageDeleter {
  void operator()(heif_image* i) const { heif_image_release(i); }
};
using HeifContextPtr = std::unique_ptr<heif_context, HeifContextDeleter>;
using HeifHandlePtr = std::unique_ptr<heif_image_handle, HeifHandleDeleter>;
using HeifImagePtr = std::unique_ptr<heif_image, HeifImageDeleter>;

struct HeifPrimary {
  HeifContextPtr context;
  HeifHandlePtr handle;
};

// Parses the file (the bytes must outlive the result) and opens its primary image. Images
// larger than the decode limits are refused by libheif itself. On failure `error` holds
// libheif's text and the result is empty.
HeifPrimary open_heif_primary(std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace qm::media
