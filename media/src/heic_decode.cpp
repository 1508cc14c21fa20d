/*
 * Turns a HEIC file into a JPEG rendition plus its raster, using libheif to decode and libvips for
 * colour, scaling and pixels in memory. heic_to_jpeg prepares both libraries, calls render and
 * turns a failure into an optional log record and an empty result. Inside render the size limits
 * are checked before any pixel is decoded, and the libvips images may read lazily from memory that
 * UprightPixels owns, so that object has to live until the final picture has been copied to
 * memory.
 */
#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "heif_context.h"
#include "image_decoder.h"
#include "image_impl.h"
#include "image_resize.h"
#include "native_size.h"
#include "qm/core/util/secure_memory.h"
#include "qm/media/heic.h"

namespace qm::media {
namespace {

constexpr int kRenditionQuality = 85;
constexpr std::string_view kHeicFailure = "系统无法解码 HEIC（可能没装 HEIF 扩展）：";

// Why no rendition was made. An empty text means the failure is not logged.
struct HeicFailure {
  std::string text;
};

template <class T>
using HeicResult = Result<T, HeicFailure>;

HeicFailure heif_failure(const heif_error& e) {
  return {e.message != nullptr ? e.message : "libheif error"};
}

// Concurrent first callers wait here until the one heif_init call has finished; later calls do
// nothing.
void init_libheif() {
  static std::once_flag once;
  std::call_once(once, [] { heif_init(nullptr); });
}

// The primary image decoded upright as 8-bit RGB, with libvips' view of its pixels. A photo's
// alpha channel is dropped, as its colours are shown without composing. libvips reads libheif's
// own plane where its rows lie end to end, so the decoded picture is not copied; otherwise the
// rows are packed once into a buffer of ours, wiped when released.
class UprightPixels {
 public:
  // Decodes with libheif's default options, which apply the rotation and mirroring stored in the
  // file, so nothing later has to turn the picture.
  static HeicResult<UprightPixels> decode(heif_image_handle* handle) {
    heif_decoding_options* options = heif_decoding_options_alloc();
    heif_image* raw = nullptr;
    const heif_error e =
        heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGB, options);
    // Freed before the error check, so both outcomes release the options.
    heif_decoding_options_free(options);
    if (e.code != heif_error_Ok)
      return heif_failure(e);
    UprightPixels out;
    out.decoded_.reset(raw);
    QM_TRY(out.wrap());
    // Moving the object leaves the pixel addresses unchanged, as both the libheif image and the
    // vector's buffer stay where they are on the heap; the libvips view therefore remains valid.
    return out;
  }

  VipsImage* vips() const { return vips_.get(); }

  UprightPixels(UprightPixels&&) noexcept = default;
  UprightPixels& operator=(UprightPixels&&) noexcept = default;
  ~UprightPixels() {
    vips_ = VipsRef();  // nothing may read the pixels once they are gone
    if (!packed_.empty())
      secure_zero(packed_.data(), packed_.size());
  }

 private:
  UprightPixels() = default;

  // Points vips_ at the decoded pixels, packing the rows first when they have padding. A picture
  // 100 pixels wide needs 300 bytes a row: with a stride of 300 the plane is used directly, with
  // 304 the 4 spare bytes of each row are left out of the copy.
  HeicResult<void> wrap() {
    const int w = heif_image_get_width(decoded_.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(decoded_.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane =
        heif_image_get_plane_readonly(decoded_.get(), heif_channel_interleaved, &stride);
    const std::size_t row = static_cast<std::size_t>(w) * 3;
    if (plane == nullptr || w <= 0 || h <= 0 || static_cast<std::size_t>(stride) < row)
      return HeicFailure{"no interleaved RGB plane"};
    const void* pixels = plane;
    if (static_cast<std::size_t>(stride) != row) {
      packed_.resize(row * static_cast<std::size_t>(h));
      for (int y = 0; y < h; ++y)
        std::copy_n(plane + static_cast<std::size_t>(y) * stride, row, packed_.data() + y * row);
      pixels = packed_.data();
    }
    // libvips does not copy this memory, so decoded_ or packed_ must outlive the view. The second
    // step only adds the sRGB tag, which raw memory does not carry.
    VipsRef view(vips_image_new_from_memory(pixels, row * static_cast<std::size_t>(h), w, h, 3,
                                            VIPS_FORMAT_UCHAR));
    if (!view || vips_copy(view.get(), vips_.out(), "interpretation", VIPS_INTERPRETATION_sRGB,
                           nullptr) != 0) {
      return HeicFailure{take_vips_error()};
    }
    return {};
  }

  HeifImagePtr decoded_;
  std::vector<std::uint8_t> packed_;
  VipsRef vips_;  // last: released before the pixels it reads
};

// Converts from the embedded ICC profile to sRGB; an image without one, or with a profile
// libvips cannot use, is left as it is.
VipsRef to_srgb_profile(heif_image_handle* handle, VipsImage* in) {
  // VipsRef takes over one reference, and the caller keeps its own, so another is needed here.
  g_object_ref(in);
  VipsRef current(in);
  const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
  // Only these two types are embedded ICC data; others give libvips no profile to convert from.
  if (type != heif_color_profile_type_prof && type != heif_color_profile_type_rICC)
    return current;
  const std::size_t size = heif_image_handle_get_raw_color_profile_size(handle);
  std::vector<std::uint8_t> profile(size);
  if (size == 0 ||
      heif_image_handle_get_raw_color_profile(handle, profile.data()).code != heif_error_Ok) {
    return current;
  }
  // The profile is attached to a copy, leaving the metadata of the caller's image unchanged.
  VipsRef tagged;
  if (vips_copy(in, tagged.out(), nullptr) != 0)
    return current;
  vips_image_set_blob_copy(tagged.get(), VIPS_META_ICC_NAME, profile.data(), profile.size());
  VipsRef converted;
  if (vips_icc_transform(tagged.get(), converted.out(), "srgb", "embedded", TRUE, nullptr) != 0) {
    // The message is taken and discarded, because the unconverted picture is still used.
    take_vips_error();
    return current;
  }
  return converted;
}

// Runs the whole conversion: open, check limits, decode, convert colours, scale, encode. `bytes`
// must stay valid throughout, since libheif reads them without a copy.
HeicResult<HeicRendition> render(std::span<const std::uint8_t> bytes, std::uint32_t max_side) {
  std::string error;
  const HeifPrimary heif = open_heif_primary(bytes, error);
  if (!heif.handle)
    return HeicFailure{error};
  heif_image_handle* handle = heif.handle.get();
  // `oriented` is the size after the file's rotation, `stored` the size before it. A picture
  // stored as 4032x3024 and turned by 90 degrees has an oriented size of 3024x4032.
  const Size oriented{static_cast<std::uint32_t>(heif_image_handle_get_width(handle)),
                      static_cast<std::uint32_t>(heif_image_handle_get_height(handle))};
  Size stored{static_cast<std::uint32_t>(heif_image_handle_get_ispe_width(handle)),
              static_cast<std::uint32_t>(heif_image_handle_get_ispe_height(handle))};
  if (stored.width == 0 || stored.height == 0)
    stored = oriented;
  // Counted as 4 bytes a pixel although the decoded raster has 3, so the limit applies a little
  // earlier than the RGB data alone would need.
  if (auto limits = check_decode_limits(oriented.width, oriented.height, 4, 1); !limits.ok()) {
    return HeicFailure{limits.error().message()};
  }
  QM_TRY_ASSIGN(const UprightPixels upright, UprightPixels::decode(handle));
  const VipsRef srgb = to_srgb_profile(handle, upright.vips());
  const Size target = heic_rendition_size(stored, oriented, max_side);
  if (target.width == 0 || target.height == 0)
    return HeicFailure{"empty rendition"};
  VipsRef scaled;
  // At the target size already, so resampling is skipped. `scaled` and `srgb` then own the same
  // image and each needs its own reference.
  if (target.width == static_cast<std::uint32_t>(vips_image_get_width(upright.vips())) &&
      target.height == static_cast<std::uint32_t>(vips_image_get_height(upright.vips()))) {
    scaled = VipsRef(srgb.get());
    g_object_ref(srgb.get());
  } else {
    auto resized = resize_exact(srgb.get(), target, Filter::kFast);
    if (!resized.ok())
      return HeicFailure{resized.error().message()};
    scaled = std::move(resized).value();
  }
  // Runs the pending libvips work while `upright` still holds the source pixels; the returned
  // picture outlives them.
  VipsRef in_memory(vips_image_copy_memory(scaled.get()));
  if (!in_memory)
    return HeicFailure{take_vips_error()};
  Image pixels = image_of(std::move(in_memory));
  auto jpeg = image_encode_jpeg(pixels, kRenditionQuality);
  // An encoder failure is not the decoder's: the rendition is absent without a log record.
  if (!jpeg.ok())
    return HeicFailure{};
  // The width and height given are the full upright size, not that of the scaled JPEG. `pixels` is
  // moved last, after the encoder has used it.
  return HeicRendition{std::move(jpeg).value(), oriented.width, oriented.height, std::move(pixels)};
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
  // Logging needs both a text and a callable log; the caller gets an empty result either way.
  const std::string& text = rendition.error().text;
  if (!text.empty() && log)
    log(kNativeLogTarget, std::string(kHeicFailure) + text);
  return std::nullopt;
}

}  // namespace qm::media
