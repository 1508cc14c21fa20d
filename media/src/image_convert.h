// media/src/image_convert.h — conversion of any decoded raster to 8-bit sRGB, alpha handling,
// and the JPEG writer every output goes through.
#pragma once

#include "qm/media/image.h"
#include "vips_support.h"

namespace qm::media {

// Converts to 8-bit sRGB with 3 bands, or 4 when the image has alpha: grey becomes RGB, 16-bit
// samples are scaled down, float samples (0 to 1) are multiplied by 255 and clamped.
ImageResult<VipsRef> to_srgb8(VipsImage* in);

// Composes an 8-bit RGBA raster on white with ((255 - a) * 255 + c * a) / 255, truncated;
// returns 8-bit RGB. A 3-band input is returned as it is.
ImageResult<VipsRef> compose_on_white(VipsImage* in);

// Drops the alpha band of an 8-bit RGBA raster; a 3-band input is returned as it is.
ImageResult<VipsRef> drop_alpha(VipsImage* in);

// Encodes an 8-bit sRGB raster of 3 bands as JPEG, with every metadata item left out.
ImageResult<JpegImage> write_jpeg(VipsImage* rgb8, int quality);

}  // namespace qm::media
