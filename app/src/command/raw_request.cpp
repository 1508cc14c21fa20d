#include "qm/app/command/raw_request.h"

#include <algorithm>
#include <variant>
#include <vector>

#include "qm/core/util/hex.h"
#include "qm/core/util/unicode.h"
#include "qm/gitops/process_run.h"

namespace qm::app {
namespace {

bool usable_header_byte(unsigned char c) {
  return c == '\t' || (c >= 0x20 && c <= 0x7E);
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex_digit_value(text[i + 1]);
      const int lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// The length of the UTF-8 sequence at the start of valid text (lossy decoding made it valid).
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80)
    return 1;
  if (lead < 0xE0)
    return 2;
  if (lead < 0xF0)
    return 3;
  return 4;
}

bool is_control(std::string_view sequence) {
  const auto b0 = static_cast<unsigned char>(sequence[0]);
  if (sequence.size() == 1)
    return b0 < 0x20 || b0 == 0x7F;
  // U+0080..U+009F are encoded as C2 80..C2 9F.
  return sequence.size() == 2 && b0 == 0xC2 && static_cast<unsigned char>(sequence[1]) < 0xA0;
}

std::string without_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n =
        std::min(sequence_length(static_cast<unsigned char>(text[i])), text.size() - i);
    const std::string_view sequence = text.substr(i, n);
    if (!is_control(sequence))
      out.append(sequence);
    i += n;
  }
  return out;
}

}  // namespace

std::optional<std::string> percent_decode_header(std::optional<std::string_view> header) {
  if (!header)
    return std::nullopt;
  if (!std::all_of(header->begin(), header->end(),
                   [](char c) { return usable_header_byte(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return gitops::lossy_utf8(percent_decode(*header));
}

std::string save_copy_name(std::optional<std::string_view> decoded) {
  if (!decoded)
    return std::string(kSaveCopyDefaultName);
  const std::size_t slash = decoded->rfind('/');
  const std::string_view last =
      slash == std::string_view::npos ? *decoded : decoded->substr(slash + 1);
  std::string name = without_controls(last);
  const std::string_view trimmed = trim_white_space(name);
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
