/*
 * Implements the Image wrapper around a libvips raster and builds one from raw RGBA bytes. Sizes
 * are read from the raster itself, so an Image must hold one; a moved-from Image must not be asked
 * for them.
 */
#include "qm/media/image.h"

#include "image_impl.h"
#include "qm/core/util/secure_memory.h"

namespace qm::media {

// The special members are defined here because destroying impl_ needs the complete Impl type.
Image::Image(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Image::Image(Image&&) noexcept = default;
Image& Image::operator=(Image&&) noexcept = default;
Image::~Image() = default;

std::uint32_t Image::width() const {
  return static_cast<std::uint32_t>(vips_image_get_width(impl_->vips.get()));
}

std::uint32_t Image::height() const {
  return static_cast<std::uint32_t>(vips_image_get_height(impl_->vips.get()));
}

std::optional<Image> image_from_rgba(std::uint32_t width, std::uint32_t height,
                                     std::vector<std::uint8_t> pixels) {
  ScrubOnExit scrub(pixels);
  if (width == 0 || height == 0 || !vips_ready())
    return std::nullopt;
  // Both factors are below 2^32, so the product of three cannot wrap a 64-bit value unless the
  // last factor pushes it over; check that step explicitly.
  const std::uint64_t area = static_cast<std::uint64_t>(width) * height;
  // A 2x2 picture needs 16 bytes; a longer buffer is accepted and its excess ignored.
  if (area > UINT64_MAX / 4 || pixels.size() < area * 4)
    return std::nullopt;
  // libvips takes the sides as int.
  if (width > static_cast<std::uint32_t>(INT32_MAX) ||
      height > static_cast<std::uint32_t>(INT32_MAX)) {
    return std::nullopt;
  }
  // Copies the pixels, so the image does not depend on the buffer scrubbed on return.
  VipsRef vips(vips_image_new_from_memory_copy(pixels.data(), area * 4, static_cast<int>(width),
                                               static_cast<int>(height), 4, VIPS_FORMAT_UCHAR));
  if (!vips) {
    take_vips_error();
    return std::nullopt;
  }
  VipsRef tagged;
  if (vips_copy(vips.get(), tagged.out(), "interpretation", VIPS_INTERPRETATION_sRGB, nullptr) !=
      0) {
    take_vips_error();
    return std::nullopt;
  }
  return image_of(std::move(tagged));
}

}  // namespace qm::media
