// media/src/image_impl.h — what an Image holds: a libvips image whose pixels are in memory.
#pragma once

#include "qm/media/image.h"
#include "vips_support.h"

namespace qm::media {

struct Image::Impl {
  VipsRef vips;
};

// Wraps a libvips image that is already wholly in memory.
inline Image image_of(VipsRef vips) {
  auto impl = std::make_unique<Image::Impl>();
  impl->vips = std::move(vips);
  return Image(std::move(impl));
}

inline VipsImage* vips_of(const Image& image) {
  return image.impl().vips.get();
}

}  // namespace qm::media
