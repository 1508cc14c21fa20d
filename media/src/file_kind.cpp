#include "qm/media/file_kind.h"

namespace qm::media {

std::string_view file_kind_name(FileKind kind) {
  switch (kind) {
    case FileKind::kWebImage:
      return "web_image";
    case FileKind::kImage:
      return "image";
    case FileKind::kHeic:
      return "heic";
    case FileKind::kPdf:
      return "pdf";
    case FileKind::kText:
      return "text";
    case FileKind::kOther:
      return "other";
  }
  return "other";
}

}  // namespace qm::media
