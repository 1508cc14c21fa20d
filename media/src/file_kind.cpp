/*
 * Maps MIME types to coarse file kinds, and kinds to fixed names. Matching is case-sensitive and
 * takes the string as given, so a type it does not recognise becomes kOther.
 */
#include "qm/media/file_kind.h"

#include <initializer_list>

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
  // Reached only by a value that is none of the enumerators.
  return "other";
}

FileKind file_kind_of_mime(std::string_view mime) {
  for (std::string_view web : {"image/png", "image/gif", "image/bmp", "image/jpeg", "image/webp"})
    if (mime == web)
      return FileKind::kWebImage;
  if (mime == "image/tiff")
    return FileKind::kImage;
  // The prefix takes in image/heic, image/heif and their -sequence forms.
  if (mime.starts_with("image/hei"))
    return FileKind::kHeic;
  if (mime == "application/pdf")
    return FileKind::kPdf;
  if (mime == "application/json" || mime == "application/xml" || mime.starts_with("text/"))
    return FileKind::kText;
  return FileKind::kOther;
}

}  // namespace qm::media
