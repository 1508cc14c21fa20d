#include "qm/core/crypto/secret_key.h"

#include <algorithm>
#include <array>
#include <string>

#include "qm/core/crypto/key_text.h"
#include "qm/core/util/base32.h"

namespace qm::core {
namespace {

constexpr std::size_t kBodyChars = 26;
constexpr std::array<std::size_t, 5> kGroups = {6, 5, 5, 5, 5};

// The text the canonical encoding must reproduce: the reading aliases replaced by what they
// read as.
char canonical_char(char c) {
  if (c == 'O')
    return '0';
  if (c == 'I' || c == 'L')
    return '1';
  return c;
}

}  // namespace

SecretString secret_key_to_text(const SecretKey& key) {
  std::string body = crockford_encode(key.view());
  SecretString text;
  text.reserve(kSecretKeyPrefix.size() + kBodyChars + kGroups.size());
  text.append(kSecretKeyPrefix);
  std::size_t at = 0;
  for (std::size_t group : kGroups) {
    text.push_back('-');
    text.append(std::string_view(body).substr(at, group));
    at += group;
  }
  secure_zero(body.data(), body.size());
  return text;
}

Result<SecretKey, CryptoError> secret_key_from_text(std::string_view text) {
  constexpr CryptoError kInvalid{CryptoError::Kind::kInvalidSecretKey};
  const SecretString normalised = key_text_normalise(text);
  const std::string_view n = normalised.view();
  if (n.size() < kSecretKeyPrefix.size() || !n.starts_with(kSecretKeyPrefix))
    return kInvalid;
  if (n.size() != kSecretKeyPrefix.size() + kBodyChars)
    return kInvalid;
  const std::string_view body = n.substr(kSecretKeyPrefix.size());
  auto decoded = crockford_decode(body);
  if (!decoded || decoded->size() != SecretKey::kSize) {
    if (decoded)
      secure_zero(decoded->data(), decoded->size());
    return kInvalid;
  }
  SecretKey key(std::span<const std::uint8_t, SecretKey::kSize>(decoded->data(), SecretKey::kSize));
  secure_zero(decoded->data(), decoded->size());

  // 26 characters carry 130 bits for 128: a last character with either low bit set decodes to
  // the same key but is not the text this key is shown as, so it is refused.
  std::string again = crockford_encode(key.view());
  const bool canonical =
      std::equal(body.begin(), body.end(), again.begin(), again.end(),
                 [](char typed, char shown) { return canonical_char(typed) == shown; });
  secure_zero(again.data(), again.size());
  if (!canonical)
    return kInvalid;
  return key;
}

}  // namespace qm::core
