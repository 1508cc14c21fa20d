/*
 * Decodes UTF-8 one sequence at a time and builds validation, counting, repair and shortening on
 * that. utf8_step() judges the sequence at an offset, and Utf8Cursor moves through the text by
 * peek() and skip(). The strict next() stops before a bad sequence, while next_lossy() steps over
 * it. utf8_suffix() alone works from the end, on raw bytes.
 */
#include "qm/core/util/utf8.h"

namespace qm {
namespace {

// The length of a sequence by its lead byte and the range its second byte must fall in. The
// narrowed ranges after E0, ED, F0 and F4 are what refuse overlong forms, surrogates and values
// above U+10FFFF; C0, C1 and F5..FF never lead (length 0).
struct Lead {
  std::size_t length;
  std::uint8_t second_low;
  std::uint8_t second_high;
};

Lead lead_of(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF)
    return {2, 0x80, 0xBF};
  if (b == 0xE0)
    return {3, 0xA0, 0xBF};
  // Must come before the E1 to EF test, which would take ED too and let surrogates through.
  if (b == 0xED)
    return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF)
    return {3, 0x80, 0xBF};
  if (b == 0xF0)
    return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3)
    return {4, 0x80, 0xBF};
  if (b == 0xF4)
    return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

}  // namespace

// The offset must lie below text.size(), as the first byte is read untested.
Utf8Step utf8_step(std::string_view text, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::uint8_t b0 = byte(0);
  if (b0 < 0x80)
    return {Utf8Status::kScalar, b0, 1};
  const Lead lead = lead_of(b0);
  if (lead.length == 0)
    return {};
  const std::size_t available = text.size() - at;
  // Keeps the lead byte's payload bits: for length 3 the mask is 0x0F, so E2 gives 2.
  char32_t code = b0 & (0x7F >> lead.length);
  for (std::size_t i = 1; i < lead.length; ++i) {
    // The text ends inside a sequence that was valid so far; the step covers just the bytes
    // present.
    if (i == available)
      return {Utf8Status::kTruncated, kReplacementCharacter, i};
    const std::uint8_t b = byte(i);
    const std::uint8_t low = i == 1 ? lead.second_low : 0x80;
    const std::uint8_t high = i == 1 ? lead.second_high : 0xBF;
    // The offending byte is left out of the step: in E2 82 41 the length is 2, so 41 is then read
    // afresh as a letter.
    if (b < low || b > high)
      return {Utf8Status::kIllFormed, kReplacementCharacter, i};
    // E2 82 AC grows from 2 to 0x82 to 0x20AC.
    code = (code << 6) | (b & 0x3F);
  }
  return {Utf8Status::kScalar, code, lead.length};
}

std::optional<char32_t> Utf8Cursor::next() {
  if (at_end())
    return std::nullopt;
  const Utf8Step step = peek();
  if (step.status != Utf8Status::kScalar)
    return std::nullopt;
  skip(step);
  return step.code;
}

// Unlike next(), this does not test for the end, so the caller must.
char32_t Utf8Cursor::next_lossy() {
  const Utf8Step step = peek();
  skip(step);
  return step.code;
}

bool is_valid_utf8(std::string_view text) {
  Utf8Cursor cursor(text);
  // next() gives nullopt both at the end and at a bad sequence; at_end() then tells them apart.
  while (cursor.next()) {
  }
  return cursor.at_end();
}

std::size_t count_scalars(std::string_view text) {
  std::size_t count = 0;
  for (Utf8Cursor cursor(text); !cursor.at_end(); cursor.next_lossy())
    ++count;
  return count;
}

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  Utf8Cursor cursor(bytes);
  while (!cursor.at_end()) {
    const std::size_t start = cursor.offset();
    const Utf8Step step = cursor.peek();
    cursor.skip(step);
    if (step.status == Utf8Status::kScalar)
      out.append(bytes.substr(start, step.length));
    else
      out.append(kReplacementText);
  }
  return out;
}

std::string_view utf8_prefix(std::string_view text, std::size_t max_bytes) {
  Utf8Cursor cursor(text);
  while (!cursor.at_end()) {
    const Utf8Step step = cursor.peek();
    // The offset never passes max_bytes, so the subtraction cannot wrap. With 4 bytes allowed,
    // "a€€" is cut to "a€", which is 1 + 3 bytes.
    if (step.length > max_bytes - cursor.offset())
      break;
    cursor.skip(step);
  }
  return text.substr(0, cursor.offset());
}

std::string utf8_shortened(std::string_view text, std::size_t max_scalars) {
  Utf8Cursor cursor(text);
  for (std::size_t kept = 0; kept < max_scalars && !cursor.at_end(); ++kept)
    cursor.next_lossy();
  // The ellipsis is added only when something was cut, and comes on top of max_scalars.
  if (cursor.at_end())
    return std::string(text);
  return std::string(text.substr(0, cursor.offset())) + "…";
}

std::string_view utf8_suffix(std::string_view text, std::size_t count) {
  std::size_t at = text.size();
  while (at > 0 && count > 0) {
    --at;
    // Continuation bytes have the form 10xxxxxx and are not counted, so in well-formed text the
    // cut falls at the start of a character.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
      --count;
  }
  return text.substr(at);
}

}  // namespace qm
