/*
 * Reads the request to save a copy of an image, whose bytes are the payload and whose file name
 * comes percent-encoded in a header. The name is decoded, cut to its last segment and stripped of
 * control characters. A missing or unusable name falls back to a default, while a payload that is
 * not bytes is an error.
 */
#include "qm/app/command/raw_request.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::app {
namespace {

bool usable_header_byte(unsigned char c) {
  return c == '\t' || (c >= 0x20 && c <= 0x7E);
}

// Covers the C0 controls, DEL and the C1 controls.
bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  Utf8Cursor cursor(text);
  while (!cursor.at_end()) {
    const std::size_t start = cursor.offset();
    // The original bytes are copied, not the decoded character, so ill-formed bytes stay as they
    // were.
    if (!is_control(cursor.next_lossy()))
      out.append(text.substr(start, cursor.offset() - start));
  }
  return out;
}

}  // namespace

std::optional<std::string> percent_decode_header(std::optional<std::string_view> header) {
  if (!header)
    return std::nullopt;
  // One byte outside tab and printable ASCII discards the whole header. Escapes can still decode
  // to any byte, hence the lossy_utf8 below.
  if (!std::all_of(header->begin(), header->end(),
                   [](char c) { return usable_header_byte(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return lossy_utf8(percent_decode(*header));
}

std::string save_copy_name(std::optional<std::string_view> decoded) {
  if (!decoded)
    return std::string(kSaveCopyDefaultName);
  // "a/b.png" gives "b.png", and "a/" gives an empty name and so the default.
  const std::size_t slash = decoded->rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? *decoded : decoded->substr(slash + 1);
  std::string name = without_controls(last);
  const std::string_view trimmed = trim_white_space(name);
  // Trimming only decides whether the name is blank; the name returned keeps its outer spaces.
  if (trimmed.empty() || name == "." || name == "..")
    return std::string(kSaveCopyDefaultName);
  return name;
}

Result<SaveCopyRequest, CmdError> read_save_copy_request(const Call& call) {
  const auto* body = std::get_if<std::vector<std::uint8_t>>(&call.payload);
  if (body == nullptr)
    return CmdError{ErrorCode::kBadRequest, "缺少图片内容"};
  std::optional<std::string_view> header;
  if (const auto it = call.headers.find(std::string(kSaveCopyNameHeader)); it != call.headers.end())
    header = it->second;
  const auto decoded = percent_decode_header(header);
  return SaveCopyRequest{*body, save_copy_name(decoded)};
}

}  // namespace qm::app
