// media/pdf_thumb.h — a thumbnail of a PDF file's first page, rendered with poppler.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "qm/media/image.h"
#include "qm/media/native_log.h"

namespace qm::media {

// Renders the first page on white so that its longer side is `side` pixels (small pages are
// enlarged) and encodes it at JPEG quality 80. Returns nothing for a document without pages
// (no record), and nothing after one Info record "系统无法渲染 PDF：" + poppler's text when
// the document cannot be opened (a password-protected one, say) or its page not rendered.
std::optional<JpegImage> pdf_first_page_thumb(std::span<const std::uint8_t> bytes,
                                              std::uint32_t side, const InfoLog& log);

}  // namespace qm::media
