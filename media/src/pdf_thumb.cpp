/*
 * Turns the first page of a PDF into a JPEG: poppler draws it through cairo at its final size, the
 * pixels are repacked as RGBA, and the image code encodes them. Failures travel up as a
 * PdfFailure, and pdf_first_page_thumb alone decides whether to log them. Callers see just a
 * thumbnail or nothing.
 */
#include <cairo.h>
#include <poppler.h>

#include <string>
#include <vector>

#include "image_decoder.h"
#include "native_size.h"
#include "qm/core/util/secure_memory.h"
#include "qm/media/pdf_thumb.h"

namespace qm::media {
namespace {

constexpr int kThumbQuality = 80;
constexpr std::string_view kPdfFailure = "系统无法渲染 PDF：";

// Carries the free function in its type, so the unique_ptr needs no stored function pointer.
template <class T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
// Takes an untyped pointer, so one deleter serves both the document and the page.
void unref_object(gpointer p) {
  g_object_unref(p);
}
using DocumentPtr = std::unique_ptr<PopplerDocument, Deleter<void, unref_object>>;
using PagePtr = std::unique_ptr<PopplerPage, Deleter<void, unref_object>>;
using SurfacePtr =
    std::unique_ptr<cairo_surface_t, Deleter<cairo_surface_t, cairo_surface_destroy>>;
using CairoPtr = std::unique_ptr<cairo_t, Deleter<cairo_t, cairo_destroy>>;
using BytesPtr = std::unique_ptr<GBytes, Deleter<GBytes, g_bytes_unref>>;

struct PdfFailure {
  std::string text;  // empty: give nothing without a log record
};

// Renders the page on white at exactly `size` and returns its pixels as 8-bit RGBA.
Result<std::vector<std::uint8_t>, PdfFailure> render_page(PopplerPage* page, double page_w,
                                                          double page_h, Size size) {
  const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
  SurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
  // Cairo reports a failed creation through the surface's status, not through a null pointer.
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    return PdfFailure{cairo_status_to_string(cairo_surface_status(surface.get()))};
  }
  {
    // The inner block destroys the context before the pixels are read.
    CairoPtr cr(cairo_create(surface.get()));
    // Painted before the scale is set, so white covers the whole surface.
    cairo_set_source_rgb(cr.get(), 1, 1, 1);
    cairo_paint(cr.get());
    // Each axis has its own factor because the sides were rounded separately: 595x842 drawn at
    // 181x256 uses about 0.3042 and 0.3040.
    cairo_scale(cr.get(), w / page_w, h / page_h);
    poppler_page_render(page, cr.get());
    // Cairo errors stick to the context, so one check covers the drawing calls above.
    if (cairo_status(cr.get()) != CAIRO_STATUS_SUCCESS) {
      return PdfFailure{cairo_status_to_string(cairo_status(cr.get()))};
    }
  }
  // Pending drawing must reach the memory before it is read directly.
  cairo_surface_flush(surface.get());
  // A row may be padded, so rows are found by stride and not by w * 4.
  const int stride = cairo_image_surface_get_stride(surface.get());
  std::uint8_t* data = cairo_image_surface_get_data(surface.get());
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
  // Cairo keeps native-endian 32-bit ARGB; on white every pixel is opaque, so there is no
  // premultiplication to undo.
  for (int y = 0; y < h; ++y) {
    const auto* row =
        reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      std::uint8_t* out = &rgba[(static_cast<std::size_t>(y) * w + x) * 4];
      // Shifting the 32-bit value gives red, green and blue whatever the byte order of the
      // machine.
      out[0] = static_cast<std::uint8_t>(row[x] >> 16);
      out[1] = static_cast<std::uint8_t>(row[x] >> 8);
      out[2] = static_cast<std::uint8_t>(row[x]);
      out[3] = 255;
    }
  }
  // Wipes the page's pixels before the surface releases its memory.
  secure_zero(data, static_cast<std::size_t>(stride) * h);
  return rgba;
}

Result<JpegImage, PdfFailure> thumbnail(std::span<const std::uint8_t> bytes, std::uint32_t side) {
  // poppler reads the caller's bytes in place; they outlive the document.
  BytesPtr data(g_bytes_new_static(bytes.data(), bytes.size()));
  GError* error = nullptr;
  DocumentPtr doc(poppler_document_new_from_bytes(data.get(), nullptr, &error));
  if (!doc) {
    std::string text = error != nullptr ? error->message : "poppler";
    if (error != nullptr)
      g_error_free(error);
    return PdfFailure{text};
  }
  if (poppler_document_get_n_pages(doc.get()) < 1)
    return PdfFailure{};
  PagePtr page(poppler_document_get_page(doc.get(), 0));
  if (!page)
    return PdfFailure{"first page unreadable"};
  double page_w = 0, page_h = 0;
  poppler_page_get_size(page.get(), &page_w, &page_h);
  // Written as a negation so that NaN is refused too.
  if (!(page_w > 0) || !(page_h > 0))
    return PdfFailure{"empty page size"};
  const Size size = pdf_render_size(static_cast<float>(page_w), static_cast<float>(page_h), side);
  // Checked before render_page allocates the surface and a buffer of four one-byte samples per
  // pixel.
  if (auto limits = check_decode_limits(size.width, size.height, 4, 1); !limits.ok()) {
    return PdfFailure{limits.error().message()};
  }
  QM_TRY_ASSIGN(std::vector<std::uint8_t> rgba, render_page(page.get(), page_w, page_h, size));
  auto image = image_from_rgba(size.width, size.height, std::move(rgba));
  if (!image)
    return PdfFailure{};
  // The page was already sized to fit the side, so this step is left with flattening and encoding.
  auto jpeg = image_fit_jpeg(*image, side, kThumbQuality);
  if (!jpeg.ok())
    return PdfFailure{};
  return std::move(jpeg).value();
}

}  // namespace

std::optional<JpegImage> pdf_first_page_thumb(std::span<const std::uint8_t> bytes,
                                              std::uint32_t side, const InfoLog& log) {
  // Checked first, because the later steps encode through libvips.
  if (!vips_ready())
    return std::nullopt;
  auto thumb = thumbnail(bytes, side);
  if (thumb.ok())
    return std::move(thumb).value();
  const std::string& text = thumb.error().text;
  if (!text.empty() && log)
    log(kNativeLogTarget, std::string(kPdfFailure) + text);
  return std::nullopt;
}

}  // namespace qm::media
