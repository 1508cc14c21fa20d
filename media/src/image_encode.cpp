#include "image_convert.h"
#include "image_impl.h"
#include "image_resize.h"

namespace qm::media {
namespace {

constexpr std::uint32_t kThumbnailSide = 256;
constexpr int kThumbnailQuality = 80;
constexpr std::uint32_t kBlurSquare = 24;
constexpr double kBlurSigma = 6.0;
constexpr int kBlurQuality = 70;

ImageResult<JpegImage> encode_vips(VipsImage* in, int quality) {
  QM_TRY_ASSIGN(VipsRef srgb, to_srgb8(in));
  QM_TRY_ASSIGN(VipsRef rgb, compose_on_white(srgb.get()));
  return write_jpeg(rgb.get(), quality);
}

Size size_of(VipsImage* in) {
  return {static_cast<std::uint32_t>(vips_image_get_width(in)),
          static_cast<std::uint32_t>(vips_image_get_height(in))};
}

}  // namespace

ImageResult<JpegImage> image_encode_jpeg(const Image& image, int quality) {
  return encode_vips(vips_of(image), quality);
}

ImageResult<JpegImage> image_fit_jpeg(const Image& image, std::uint32_t side, int quality) {
  VipsImage* in = vips_of(image);
  if (image.width() <= side && image.height() <= side)
    return encode_vips(in, quality);
  const Size target = fit_in_square(size_of(in), side);
  QM_TRY_ASSIGN(VipsRef scaled, resize_exact(in, target, Filter::kTriangle));
  return encode_vips(scaled.get(), quality);
}

ImageResult<JpegImage> image_thumbnail(const Image& image) {
  VipsImage* in = vips_of(image);
  const Size target = fit_in_square(size_of(in), kThumbnailSide);
  QM_TRY_ASSIGN(VipsRef scaled, resize_exact(in, target, Filter::kFast));
  return encode_vips(scaled.get(), kThumbnailQuality);
}

ImageResult<JpegImage> image_blurred(std::span<const std::uint8_t> bytes) {
  QM_TRY_ASSIGN(const Image decoded, image_decode(bytes));
  VipsImage* in = vips_of(decoded);
  // Going through a tiny square first leaves nothing recognisable; the blur then hides the
  // blocks that scaling back up would show.
  QM_TRY_ASSIGN(VipsRef tiny,
                resize_exact(in, fit_in_square(size_of(in), kBlurSquare), Filter::kTriangle));
  QM_TRY_ASSIGN(VipsRef full, resize_exact(tiny.get(), size_of(in), Filter::kTriangle));
  QM_TRY_ASSIGN(VipsRef srgb, to_srgb8(full.get()));
  QM_TRY_ASSIGN(VipsRef rgb, drop_alpha(srgb.get()));
  VipsRef blurred;
  if (vips_gaussblur(rgb.get(), blurred.out(), kBlurSigma, nullptr) != 0) {
    return ImageError{ImageError::Kind::kEncode, take_vips_error()};
  }
  return write_jpeg(blurred.get(), kBlurQuality);
}

}  // namespace qm::media
