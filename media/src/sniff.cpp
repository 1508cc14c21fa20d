/*
 * Names a file's MIME type and kind from its first bytes, using the file name just where the bytes
 * don't settle it. A detected signature wins; otherwise a textual extension counts if the head
 * reads as text, then an office extension, then a generic answer. The order matters, since some
 * extensions appear in more than one table.
 */
#include "qm/media/sniff.h"

#include <array>
#include <optional>
#include <utility>

#include "content_signatures.h"
#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"

namespace qm::media {
namespace {

constexpr std::string_view kOctetStream = "application/octet-stream";
// Extensions of 1 to 5 characters name a format; text under such a name is not assumed plain.
constexpr std::size_t kMaxTypedExtension = 5;

// "A.TXT" gives "txt" and ".env" gives "env"; a name without a dot and one ending in a dot both
// give an empty string.
std::string extension_of(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos)
    return {};
  return ascii_lower(name.substr(dot + 1));
}

std::optional<std::string_view> office_type(std::string_view ext) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kOffice = {{
      {"doc", "application/msword"},
      {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
      {"xls", "application/vnd.ms-excel"},
      {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"ppt", "application/vnd.ms-powerpoint"},
      {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"pages", "application/vnd.apple.pages"},
      {"numbers", "application/vnd.apple.numbers"},
      {"key", "application/vnd.apple.keynote"},
      {"rtf", "application/rtf"},
      {"odt", "application/vnd.oasis.opendocument.text"},
  }};
  for (const auto& [e, mime] : kOffice) {
    if (e == ext)
      return mime;
  }
  return std::nullopt;
}

// MIME type of a textual extension, when the head reads as text.
std::optional<std::string_view> textual_type(std::string_view ext) {
  // "key" is also in the office table: with a text head it is plain text here, otherwise it falls
  // through to Keynote.
  static constexpr std::array<std::string_view, 17> kPlain = {
      "sh",  "txt", "log", "tsv", "yml", "ini",  "cfg",  "env", "pem",
      "key", "pub", "asc", "ps1", "bat", "yaml", "toml", "conf"};
  if (ext == "md" || ext == "markdown")
    return "text/markdown";
  if (ext == "csv")
    return "text/csv";
  if (ext == "htm" || ext == "html")
    return "text/html";
  if (ext == "xml")
    return "application/xml";
  if (ext == "json")
    return "application/json";
  for (std::string_view e : kPlain) {
    if (e == ext)
      return "text/plain";
  }
  return std::nullopt;
}

// No NUL byte, and valid UTF-8 except for a character cut off at the very end of the head.
bool passes_text_test(std::span<const std::uint8_t> head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  for (Utf8Cursor cursor(text); !cursor.at_end();) {
    const Utf8Step step = cursor.peek();
    // The head may be just the start of a file, so a character cut at its end, such as a lone C3,
    // doesn't count against the text.
    if (step.status == Utf8Status::kTruncated)
      return true;
    if (step.status != Utf8Status::kScalar || step.code == 0)
      return false;
    cursor.skip(step);
  }
  return true;
}

// Maps a detected type to the kind that steers later handling; a type not listed here keeps its
// name and becomes kOther.
SniffResult from_detected(std::string_view mime, std::string_view ext) {
  if (mime == "image/png" || mime == "image/gif" || mime == "image/bmp" || mime == "image/jpeg" ||
      mime == "image/webp") {
    return {std::string(mime), FileKind::kWebImage};
  }
  // Kept apart from the web images: image_derivatives makes a JPEG preview for kImage.
  if (mime == "image/tiff")
    return {std::string(mime), FileKind::kImage};
  if (mime == "image/heif" || mime == "image/heic" || mime == "image/heif-sequence" ||
      mime == "image/heic-sequence") {
    return {std::string(mime), FileKind::kHeic};
  }
  if (mime == "application/pdf")
    return {std::string(mime), FileKind::kPdf};
  if (mime == "application/zip") {
    // A zip-based office file whose entries the detector could not see is named by its extension.
    return {std::string(office_type(ext).value_or(mime)), FileKind::kOther};
  }
  return {std::string(mime), FileKind::kOther};
}

SniffResult generic(std::string_view ext, std::span<const std::uint8_t> head, bool is_text) {
  // An empty head passes the text test, so it needs its own check.
  if (head.empty() || !is_text)
    return {std::string(kOctetStream), FileKind::kOther};
  // "README" and ".gitignore" (9 characters) become plain text, while "main.cpp" stays an octet
  // stream because "cpp" could name a format.
  if (ext.empty() || ext.size() > kMaxTypedExtension)
    return {"text/plain", FileKind::kText};
  return {std::string(kOctetStream), FileKind::kOther};
}

}  // namespace

SniffResult sniff_content(std::string_view file_name, std::span<const std::uint8_t> head) {
  const std::string ext = extension_of(file_name);
  // Content outranks the name: PNG bytes called "a.txt" are reported as an image.
  if (const auto detected = detect_content_type(head))
    return from_detected(*detected, ext);

  const bool is_text = passes_text_test(head);
  // An empty "a.txt" passes here as text/plain, whereas an empty "README" ends as an octet stream.
  if (const auto textual = textual_type(ext); textual && is_text) {
    return {std::string(*textual), FileKind::kText};
  }
  // Decided by the name alone, whether or not the head is text.
  if (const auto office = office_type(ext))
    return {std::string(*office), FileKind::kOther};
  return generic(ext, head, is_text);
}

}  // namespace qm::media
