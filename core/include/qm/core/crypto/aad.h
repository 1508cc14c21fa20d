// core/crypto/aad.h — associated data that binds each sealed value to its one use.
//
// Associated data is a sequence of fields, each a 4-byte big-endian length and its bytes; the
// first field is a fixed label per kind of value. Texts are their UTF-8 bytes, numbers 8 bytes
// big-endian, flags one byte. The labels are part of every stored envelope and never change.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace qm::core {

namespace aad_labels {
inline constexpr std::string_view kVaultKey = "qm-vault-key";
inline constexpr std::string_view kVaultKeyRecovery = "qm-vault-key-recovery";
inline constexpr std::string_view kVaultKeyDevice = "qm-vault-key-device";
inline constexpr std::string_view kKeyCheck = "qm-key-check";
inline constexpr std::string_view kItem = "qm-item";
inline constexpr std::string_view kDeviceLocal = "qm-device-local";
inline constexpr std::string_view kFileKey = "qm-file-key";
inline constexpr std::string_view kChunk = "qm-chunk";
inline constexpr std::string_view kAgentCache = "qm-agent-cache";
}  // namespace aad_labels

// Appends length-prefixed fields to one growing buffer.
class AadBuilder {
 public:
  explicit AadBuilder(std::string_view label) : AadBuilder(label, {}) {}
  // Builds in the room of `reused`, whose bytes are dropped: a reader of many rows builds each
  // row's data where the last one's lay.
  AadBuilder(std::string_view label, std::vector<std::uint8_t> reused) : out_(std::move(reused)) {
    // Room for a label, an item id, a type and a number: an item's data is built without
    // growing, as it is once per row at unlock.
    out_.clear();
    out_.reserve(kTypicalSize);
    text(label);
  }
  AadBuilder& text(std::string_view value);
  AadBuilder& number(std::uint64_t value);
  AadBuilder& flag(std::uint8_t value);
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  static constexpr std::size_t kTypicalSize = 96;
  void length(std::uint32_t n);
  std::vector<std::uint8_t> out_;
};

std::vector<std::uint8_t> aad_label(std::string_view label);
std::vector<std::uint8_t> aad_vault_key(std::string_view account_id);
std::vector<std::uint8_t> aad_vault_key_recovery(std::string_view account_id);
std::vector<std::uint8_t> aad_vault_key_device(std::string_view account_id, std::string_view name);
std::vector<std::uint8_t> aad_item(std::string_view item_id, std::string_view type_text,
                                   std::uint32_t number);
// aad_item built in the room of `reused`.
std::vector<std::uint8_t> aad_item(std::string_view item_id, std::string_view type_text,
                                   std::uint32_t number, std::vector<std::uint8_t> reused);
std::vector<std::uint8_t> aad_device_local(std::string_view item_id, std::string_view key);
std::vector<std::uint8_t> aad_file_key(std::string_view file_item_id);
std::vector<std::uint8_t> aad_chunk(std::string_view owner, std::uint64_t index,
                                    std::uint8_t final_flag);
std::vector<std::uint8_t> aad_agent_cache(std::string_view field);

}  // namespace qm::core
