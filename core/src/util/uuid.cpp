/*
 * Builds UUID text and parses it back, with 16 raw bytes as the form in between. The generators
 * fill those bytes from random data, a SHA-1 digest or a clock reading, then stamp version and
 * variant and format last. Stamping has to follow filling, which would otherwise overwrite it.
 */
#include "qm/core/util/uuid.h"

#include <openssl/evp.h>

#include <algorithm>

#include "qm/core/crypto/random.h"
#include "qm/core/util/hex.h"

namespace qm {
namespace {

// Replaces the high 4 bits of byte 6 and the high 2 bits of byte 8: with version 4, 0xAB in byte 6
// becomes 0x4B, and 0xFF in byte 8 becomes 0xBF.
void set_version_and_variant(UuidBytes& b, std::uint8_t version) {
  b[6] = static_cast<std::uint8_t>((b[6] & 0x0f) | (version << 4));
  b[8] = static_cast<std::uint8_t>((b[8] & 0x3f) | 0x80);
}

}  // namespace

std::string uuid_to_text(const UuidBytes& bytes) {
  const std::string hex = hex_encode(bytes);
  return hex.substr(0, 8) + '-' + hex.substr(8, 4) + '-' + hex.substr(12, 4) + '-' +
         hex.substr(16, 4) + '-' + hex.substr(20);
}

std::optional<UuidBytes> uuid_parse(std::string_view text) {
  if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
    return std::nullopt;
  std::string digits;
  // Without the four dashes 32 characters remain, so a successful decode gives exactly the 16
  // bytes that out can hold.
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 8 && i != 13 && i != 18 && i != 23)
      digits.push_back(text[i]);
  const auto bytes = hex_decode(digits);
  if (!bytes)
    return std::nullopt;
  UuidBytes out{};
  std::copy(bytes->begin(), bytes->end(), out.begin());
  return out;
}

Result<std::string, core::CryptoError> uuid_v4() {
  UuidBytes b{};
  QM_TRY(core::random_fill(b));
  set_version_and_variant(b, 4);
  return uuid_to_text(b);
}

std::string uuid_v5(const UuidBytes& name_space, std::string_view name) {
  std::string input(name_space.begin(), name_space.end());
  input.append(name);
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int digest_size = 0;
  EVP_Digest(input.data(), input.size(), digest.data(), &digest_size, EVP_sha1(), nullptr);
  UuidBytes b{};
  // SHA-1 gives 20 bytes; the first 16 are kept.
  std::copy_n(digest.begin(), b.size(), b.begin());
  set_version_and_variant(b, 5);
  return uuid_to_text(b);
}

Result<std::string, core::CryptoError> uuid_v7(std::int64_t unix_ms) {
  UuidBytes b{};
  QM_TRY(core::random_fill(std::span(b).subspan(6)));
  // A time before 1970 counts as 0. The low 48 bits go in highest byte first, so later times sort
  // later: 258 gives the bytes 0 0 0 0 1 2.
  const auto ms = static_cast<std::uint64_t>(unix_ms < 0 ? 0 : unix_ms);
  for (int i = 0; i < 6; ++i)
    b[i] = static_cast<std::uint8_t>(ms >> (40 - 8 * i));
  set_version_and_variant(b, 7);
  return uuid_to_text(b);
}

}  // namespace qm
