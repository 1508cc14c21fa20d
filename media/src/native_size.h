// media/src/native_size.h — the size rules of the HEIC rendition and the PDF thumbnail.
#pragma once

#include <cstdint>

#include "image_resize.h"

namespace qm::media {

// Rounds to the nearest integer (halves away from zero) and saturates to 0 .. UINT32_MAX.
std::uint32_t round_saturated(double v);

// The upright size of a HEIC rendition: the stored size (w x h) scaled by
// min(1, max_side / max(ow, oh)), swapped when the image is stored turned (w differs from ow).
Size heic_rendition_size(Size stored, Size oriented, std::uint32_t max_side);

// The render size of a PDF page of W x H points for a thumbnail of `side`: scaled, in single
// precision, by side / max(W, H, 1), each side at least 1.
Size pdf_render_size(float page_width, float page_height, std::uint32_t side);

}  // namespace qm::media
