/*
 * Builds the associated data that is authenticated along with a ciphertext, with one function per
 * purpose. Each function starts a builder from a label, appends its fields in a fixed order and
 * takes the finished bytes. A field is written as a four-byte length followed by its content, so
 * "ab", "c" and "a", "bc" give different bytes. Sealing and opening must pass equal values in the
 * same order, or the tag check fails.
 */
#include "qm/core/crypto/aad.h"

#include <iterator>

namespace qm::core {

// Most significant byte first whatever the host's byte order: 258 is written as 00 00 01 02.
void AadBuilder::length(std::uint32_t n) {
  const std::uint8_t bytes[] = {static_cast<std::uint8_t>(n >> 24),
                                static_cast<std::uint8_t>(n >> 16),
                                static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n)};
  out_.insert(out_.end(), std::begin(bytes), std::end(bytes));
}

AadBuilder& AadBuilder::text(std::string_view value) {
  length(static_cast<std::uint32_t>(value.size()));
  out_.insert(out_.end(), value.begin(), value.end());
  return *this;
}

// Takes twelve bytes for small and large values alike: the length 8, then the value with its most
// significant byte first.
AadBuilder& AadBuilder::number(std::uint64_t value) {
  length(8);
  std::uint8_t bytes[8];
  for (int i = 0; i < 8; ++i)
    bytes[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
  out_.insert(out_.end(), std::begin(bytes), std::end(bytes));
  return *this;
}

AadBuilder& AadBuilder::flag(std::uint8_t value) {
  length(1);
  out_.push_back(value);
  return *this;
}

std::vector<std::uint8_t> aad_label(std::string_view label) {
  return AadBuilder(label).take();
}

std::vector<std::uint8_t> aad_vault_key(std::string_view account_id) {
  return AadBuilder(aad_labels::kVaultKey).text(account_id).take();
}

std::vector<std::uint8_t> aad_vault_key_recovery(std::string_view account_id) {
  return AadBuilder(aad_labels::kVaultKeyRecovery).text(account_id).take();
}

std::vector<std::uint8_t> aad_vault_key_device(std::string_view account_id, std::string_view name) {
  return AadBuilder(aad_labels::kVaultKeyDevice).text(account_id).text(name).take();
}

std::vector<std::uint8_t> aad_item(std::string_view item_id, std::string_view type_text,
                                   std::uint32_t number) {
  return aad_item(item_id, type_text, number, {});
}

std::vector<std::uint8_t> aad_item(std::string_view item_id, std::string_view type_text,
                                   std::uint32_t number, std::vector<std::uint8_t> reused) {
  // The vector handed in is moved into the builder rather than copied.
  return AadBuilder(aad_labels::kItem, std::move(reused))
      .text(item_id)
      .text(type_text)
      .number(number)
      .take();
}

std::vector<std::uint8_t> aad_device_local(std::string_view item_id, std::string_view key) {
  return AadBuilder(aad_labels::kDeviceLocal).text(item_id).text(key).take();
}

std::vector<std::uint8_t> aad_file_key(std::string_view file_item_id) {
  return AadBuilder(aad_labels::kFileKey).text(file_item_id).take();
}

// Binding the index and the flag makes a chunk fail to open at another position or with a
// different flag.
std::vector<std::uint8_t> aad_chunk(std::string_view owner, std::uint64_t index,
                                    std::uint8_t final_flag) {
  return AadBuilder(aad_labels::kChunk).text(owner).number(index).flag(final_flag).take();
}

std::vector<std::uint8_t> aad_agent_cache(std::string_view field) {
  return AadBuilder(aad_labels::kAgentCache).text(field).take();
}

}  // namespace qm::core
