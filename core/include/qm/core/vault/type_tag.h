// core/vault/type_tag.h — the keyed form in which an item's type travels to the account server,
// which never learns the types of the items it stores.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/crypto/key32.h"
#include "qm/core/vault/item_type.h"

namespace qm::core {

// The tag of a type: the first 16 bytes of HMAC-SHA256 keyed with the Vault Key over a fixed
// 12-byte label followed by the type's stored text, in standard base64 with padding (24
// characters). The same on every device of the account. Cannot fail.
std::string type_tag(const Key32& vault_key, ItemType type);

// The tags of the nine types, in code order; computed once where many items are tagged.
class TypeTags {
 public:
  explicit TypeTags(const Key32& vault_key);

  const std::string& tag(ItemType type) const { return tags_[static_cast<std::size_t>(type)]; }
  // The first type (in code order) whose tag equals the text byte for byte; none for any other
  // text, a tag made with another key included.
  std::optional<ItemType> type_of(std::string_view tag) const;

 private:
  std::array<std::string, kAllItemTypes.size()> tags_;
};

// The type whose tag the text is, or none; see TypeTags::type_of.
std::optional<ItemType> type_from_tag(const Key32& vault_key, std::string_view tag);

}  // namespace qm::core
