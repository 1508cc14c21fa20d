/*
 * Builds an error's text from a fixed sentence for its kind, plus the detail after a full-width
 * colon when there is one.
 */
#include "qm/media/image_error.h"

namespace qm::media {
namespace {

std::string_view fixed_text(ImageError::Kind kind) {
  switch (kind) {
    case ImageError::Kind::kUnsupportedFormat:
      return "不支持的图片格式";
    case ImageError::Kind::kLimitsExceeded:
      return "图片尺寸超出限制";
    case ImageError::Kind::kDecode:
      return "图片解码失败";
    case ImageError::Kind::kEncode:
      return "图片编码失败";
    case ImageError::Kind::kUnavailable:
      return "图片库不可用";
  }
  // Reached only when the kind matches none of the enumerators.
  return "图片解码失败";
}

}  // namespace

std::string ImageError::message() const {
  std::string text(fixed_text(kind_));
  if (!detail_.empty())
    text += "：" + detail_;
  return text;
}

}  // namespace qm::media
