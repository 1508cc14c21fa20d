// media/src/vips_support.h — libvips set-up for untrusted input, its error text, and an owning
// reference to a libvips image.
#pragma once

#include <vips/vips.h>

#include <string>
#include <utility>

namespace qm::media {

// Starts libvips once per process: only the loaders of the decodable formats stay enabled
// (every other loader, the ImageMagick one included, is blocked), and the operation cache is
// switched off so no decoded pixels linger after an operation. False when libvips cannot start.
bool vips_ready();

// Takes libvips' pending error text and clears it.
std::string take_vips_error();

// Owns one reference to a VipsImage.
class VipsRef {
 public:
  VipsRef() = default;
  explicit VipsRef(VipsImage* image) : image_(image) {}
  VipsRef(VipsRef&& other) noexcept : image_(std::exchange(other.image_, nullptr)) {}
  VipsRef& operator=(VipsRef&& other) noexcept {
    if (this != &other)
      reset(std::exchange(other.image_, nullptr));
    return *this;
  }
  VipsRef(const VipsRef&) = delete;
  VipsRef& operator=(const VipsRef&) = delete;
  ~VipsRef() { reset(nullptr); }

  VipsImage* get() const { return image_; }
  // The slot a libvips operation writes its output to; drops the current image first.
  VipsImage** out() {
    reset(nullptr);
    return &image_;
  }
  explicit operator bool() const { return image_ != nullptr; }

 private:
  void reset(VipsImage* image) {
    if (image_ != nullptr)
      g_object_unref(image_);
    image_ = image;
  }
  VipsImage* image_ = nullptr;
};

}  // namespace qm::media
