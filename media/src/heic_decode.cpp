#include <mutex>
#include <string>
#include <vector>

#include "heif_context.h"
#include "image_decoder.h"
#include "image_impl.h"
#include "image_resize.h"
#include "native_size.h"
#include "qm/media/heic.h"

namespace qm::media {
namespace {

constexpr int kRenditionQuality = 85;
constexpr std::string_view kHeicFailure = "系统无法解码 HEIC（可能没装 HEIF 扩展）：";

struct HeicFailure {
  std::string text;
};

template <class T>
using HeicResult = Result<T, HeicFailure>;

HeicFailure heif_failure(const heif_error& e) {
  return {e.message != nullptr ? e.message : "libheif error"};
}

void init_libheif() {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
}

// Decodes the primary image as upright 8-bit RGBA; the alpha channel is ignored (set opaque),
// as a photo's colours are shown without composing.
HeicResult<Image> decode_upright(heif_image_handle* handle) {
  heif_decoding_options* options = heif_decoding_options_alloc();
  heif_image* raw = nullptr;
  const heif_error e =
      heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, options);
  heif_decoding_options_free(options);
  if (e.code != heif_error_Ok)
    return heif_failure(e);
  const HeifImagePtr image(raw);
  const int w = heif_image_get_width(image.get(), heif_channel_interleaved);
  const int h = heif_image_get_height(image.get(), heif_channel_interleaved);
  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr || w <= 0 || h <= 0 || stride < w * 4) {
    return HeicFailure{"no interleaved RGBA plane"};
  }
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y) {
    const std::uint8_t* row = plane + static_cast<std::size_t>(y) * stride;
    std::uint8_t* out = rgba.data() + static_cast<std::size_t>(y) * w * 4;
    std::copy_n(row, static_cast<std::size_t>(w) * 4, out);
    for (int x = 0; x < w; ++x)
      out[x * 4 + 3] = 255;
  }
  auto wrapped = image_from_rgba(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                                 std::move(rgba));
  if (!wrapped)
    return HeicFailure{"pixel buffer too short"};
  return std::move(*wrapped);
}

// Converts from the embedded ICC profile to sRGB; an image without one, or with a profile
// libvips cannot use, is left as it is.
VipsRef to_srgb_profile(heif_image_handle* handle, VipsImage* in) {
  g_object_ref(in);
  VipsRef current(in);
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
    return current;
  const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
  std::vector<std::uint8_t> profile(size);
  if (size == 0 ||
      heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
    return current;
  }
  VipsRef tagged;
  if (vips_copy(in, tagged.out(), nullptr) != 0)
    return current;
  vips_image_set_blob_copy(tagged.get(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  VipsRef converted;
  if (vips_icc_transform(tagged.get(), converted.out(), "srgb", "embedded", TRUE, nullptr) != 0) {
    take_vips_error();
    return current;
  }
  return converted;
}

HeicResult<HeicRendition> render(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
  std::string error;
  const HeifPrimary heif = open_heif_primary(bytes, error);
  if (!heif.handle)
    return HeicFailure{error};
  heif_image_handle* handle = heif.handle.get();
  const Size oriented{static_cast<std::uint32_t>(heif_image_handle_get_width(handle)),
                      static_cast<std::uint32_t>(heif_image_handle_get_height(handle))};
  Size stored{static_cast<std::uint32_t>(heif_image_handle_get_ispe_width(handle)),
              static_cast<std::uint32_t>(heif_image_handle_get_ispe_height(handle))};
  if (stored.width == 0 || stored.height == 0)
    stored = oriented;
  if (auto limits = check_decode_limits(oriented.width, oriented.height, 4, 1); !limits.ok()) {
    return HeicFailure{limits.error().message()};
  }
  QM_TRY_ASSIGN(const Image upright, decode_upright(handle));
  const VipsRef srgb = to_srgb_profile(handle, vips_of(upright));
  const Size target = heic_rendition_size(stored, oriented, max_side);
  if (target.width == 0 || target.height == 0)
    return HeicFailure{"empty rendition"};
  VipsRef scaled;
  if (target.width == upright.width() && target.height == upright.height()) {
    scaled = VipsRef(srgb.get());
    g_object_ref(srgb.get());
  } else {
    auto resized = resize_exact(srgb.get(), target, Filter::kFast);
    if (!resized.ok())
      return HeicFailure{resized.error().message()};
    scaled = std::move(resized).value();
  }
  VipsRef in_memory(vips_image_copy_memory(scaled.get()));
  if (!in_memory)
    return HeicFailure{take_vips_error()};
  auto jpeg = image_encode_jpeg(image_of(std::move(in_memory)), kRenditionQuality);
  // An encoder failure is not the decoder's: the rendition is absent without a log record.
  if (!jpeg.ok())
    return HeicFailure{};
  return HeicRendition{std::move(jpeg).value(), oriented.width, oriented.height};
}

}  // namespace

std::optional<HeicRendition> heic_to_jpeg(std::span<const std::uint8_t> bytes,
                                          std::uint32_t max_side, const InfoLog& log) {
  init_libheif();
  if (!vips_ready())
    return std::nullopt;
  auto rendition = render(bytes, max_side);
  if (rendition.ok())
    return std::move(rendition).value();
  const std::string& text = rendition.error().text;
  if (!text.empty() && log)
    log(kNativeLogTarget, std::string(kHeicFailure) + text);
  return std::nullopt;
}

}  // namespace qm::media
