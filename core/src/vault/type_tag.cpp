/*
 * Turns an item type into a tag that depends on the vault key: HMAC-SHA256 over a fixed label and
 * the type's text, cut to 16 bytes and written in base64. A tag cannot be turned back into its
 * type, so reading one means comparing it with the tags of the known types, which TypeTags
 * computes ahead for one key.
 */
#include "qm/core/vault/type_tag.h"

#include <sodium.h>

#include "qm/core/util/base64.h"
#include "qm/core/util/secure_memory.h"

namespace qm::core {
namespace {

// Part of every tag the account's devices ever sent: never changes.
constexpr std::string_view kTypeTagLabel = "qm-type-tag:";
static_assert(kTypeTagLabel.size() == 12);

constexpr std::size_t kTagBytes = 16;

void mac_update(crypto_auth_hmacsha256_state& state, std::string_view text) {
  crypto_auth_hmacsha256_update(&state, reinterpret_cast<const unsigned char*>(text.data()),
                                text.size());
}

}  // namespace

std::string type_tag(const Key32& vault_key, ItemType type) {
  crypto_auth_hmacsha256_state state;
  crypto_auth_hmacsha256_init(&state, vault_key.view().data(), vault_key.view().size());
  mac_update(state, kTypeTagLabel);
  mac_update(state, item_type_text(type));
  std::array<std::uint8_t, crypto_auth_hmacsha256_BYTES> mac{};
  crypto_auth_hmacsha256_final(&state, mac.data());
  // The state holds key-derived pads.
  secure_zero(&state, sizeof state);
  return base64_encode(std::span<const std::uint8_t>(mac.data(), kTagBytes));
}

TypeTags::TypeTags(const Key32& vault_key) {
  // The type's number is its place in tags_, so a new type's number must fit there.
  for (const ItemType type : kAllItemTypes)
    tags_[static_cast<std::size_t>(type)] = type_tag(vault_key, type);
}

std::optional<ItemType> TypeTags::type_of(std::string_view tag) const {
  for (const ItemType type : kAllItemTypes)
    if (this->tag(type) == tag)
      return type;
  return std::nullopt;
}

std::optional<ItemType> type_from_tag(const Key32& vault_key, std::string_view tag) {
  return TypeTags(vault_key).type_of(tag);
}

}  // namespace qm::core
