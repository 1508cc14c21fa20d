#include "qm/core/util/secret.h"

#include <sodium.h>

namespace qm {

SecretBytes SecretBytes::copy_of(std::string_view text) {
  return SecretBytes(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

SecretBytes::SecretBytes(SecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
  other.bytes_.clear();
}

SecretBytes& SecretBytes::operator=(SecretBytes&& other) noexcept {
  if (this != &other) {
    clear();
    bytes_ = std::move(other.bytes_);
    other.bytes_.clear();
  }
  return *this;
}

void SecretBytes::clear() {
  secure_zero(bytes_.data(), bytes_.size());
  bytes_.clear();
}

bool SecretBytes::equals(std::span<const std::uint8_t> other) const {
  if (other.size() != bytes_.size())
    return false;
  if (bytes_.empty())
    return true;
  return sodium_memcmp(bytes_.data(), other.data(), bytes_.size()) == 0;
}

SecretString::SecretString(SecretString&& other) noexcept : text_(std::move(other.text_)) {
  // A short text was copied out of the other's small-string buffer; wipe what stayed there.
  other.wipe();
}

SecretString& SecretString::operator=(SecretString&& other) noexcept {
  if (this != &other) {
    wipe();
    text_ = std::move(other.text_);
    other.wipe();
  }
  return *this;
}

void SecretString::wipe() {
  // Zero the whole capacity, not just the length: earlier, longer contents may linger there.
  secure_zero(text_.data(), text_.capacity());
  text_.clear();
}

}  // namespace qm
