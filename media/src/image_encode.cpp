#include "image_convert.h"
#include "image_decoder.h"
#include "image_format.h"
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

ImageResult<JpegImage> image_thumbnail_of_file(std::span<const std::uint8_t> bytes) {
  const auto format = guess_decodable_format(bytes);
  if (!format)
    return ImageError{ImageError::Kind::kUnsupportedFormat};
  if (*format == DecodableFormat::kBmp) {
    // Our own BMP reader decodes whole pictures only.
    QM_TRY_ASSIGN(const Image decoded, image_decode(bytes));
    return image_thumbnail(decoded);
  }
  // The header alone decides, before any pixel is read, whether the picture is within limits.
  QM_TRY_ASSIGN(VipsRef lazy, open_lazily(*format, bytes));
  VipsImage* head = lazy.get();
  QM_TRY(check_decode_limits(vips_image_get_width(head), vips_image_get_height(head),
                             vips_image_get_bands(head),
                             vips_format_sizeof(vips_image_get_format(head))));
  Size upright = size_of(head);
  if (vips_image_get_orientation_swap(head))
    std::swap(upright.width, upright.height);
  const Size target = fit_in_square(upright, kThumbnailSide);
  // libvips' thumbnail reads JPEG at a fraction of its size (the decoder scales while it
  // decodes), streams the other formats, and turns the result upright by its orientation. A
  // truncated file fails as it does when decoded whole. A JPEG is decoded into memory at its
  // reduced size: streamed, a truncated one was now and then answered with a thumbnail of half
  // a picture on a busy machine, its error lost among the pipeline's threads.
  const char* loader_options =
      *format == DecodableFormat::kJpeg ? "fail_on=truncated,memory=true" : "fail_on=truncated";
  VipsRef thumb;
  if (vips_thumbnail_buffer(const_cast<std::uint8_t*>(bytes.data()), bytes.size(), thumb.out(),
                            static_cast<int>(target.width), "height",
                            static_cast<int>(target.height), "size", VIPS_SIZE_FORCE,
                            "option_string", loader_options, nullptr) != 0) {
    return ImageError{ImageError::Kind::kDecode, take_vips_error()};
  }
  if (size_of(thumb.get()).width == target.width && size_of(thumb.get()).height == target.height)
    return encode_vips(thumb.get(), kThumbnailQuality);
  QM_TRY_ASSIGN(VipsRef exact, resize_exact(thumb.get(), target, Filter::kFast));
  return encode_vips(exact.get(), kThumbnailQuality);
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
