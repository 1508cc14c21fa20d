#include "qm/core/util/base64.h"

#include <sodium.h>

namespace qm {
namespace {

int sodium_variant(Base64Alphabet alphabet) {
  return alphabet == Base64Alphabet::kStandard ? sodium_base64_VARIANT_ORIGINAL
                                               : sodium_base64_VARIANT_URLSAFE_NO_PADDING;
}

bool in_alphabet(char c, Base64Alphabet alphabet) {
  if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
    return true;
  if (alphabet == Base64Alphabet::kStandard)
    return c == '+' || c == '/' || c == '=';
  return c == '-' || c == '_';
}

}  // namespace

std::string base64_encode(std::span<const std::uint8_t> bytes, Base64Alphabet alphabet) {
  const int variant = sodium_variant(alphabet);
  std::string out(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), variant);
  out.resize(out.size() - 1);  // the encoder writes a terminating NUL
  return out;
}

std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text,
                                                       Base64Alphabet alphabet) {
  // libsodium's decoder reads every byte from 0x80 up as a digit; such a text is not base64.
  for (const char c : text) {
    if (!in_alphabet(c, alphabet))
      return std::nullopt;
  }
  std::vector<std::uint8_t> out(text.size() / 4 * 3 + 3);
  std::size_t written = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &written, &end,
                        sodium_variant(alphabet)) != 0)
    return std::nullopt;
  // The decoder stops quietly at the first character it does not take; the whole text must go.
  if (end != text.data() + text.size())
    return std::nullopt;
  out.resize(written);
  // Canonical text only: one sequence of bytes has one text, so no reader can be told apart
  // from another by padding bits or stray padding.
  if (base64_encode(out, alphabet) != text)
    return std::nullopt;
  return out;
}

}  // namespace qm
