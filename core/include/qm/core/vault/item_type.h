// core/vault/item_type.h — the nine item types, in their fixed order, with their stored texts.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace qm::core {

// The code is the type's position. The stored text is what the items table holds, what an item's
// associated data binds and what the type tag is computed from; it never changes.
enum class ItemType : std::uint8_t {
  kApiKey = 0,
  kSshKey = 1,
  kGpgKey = 2,
  kGitRepo = 3,
  kAiSubscription = 4,
  kFile = 5,
  kNote = 6,
  kRepoSecret = 7,
  kGroup = 8,
};

inline constexpr std::array<ItemType, 9> kAllItemTypes = {
    ItemType::kApiKey,  ItemType::kSshKey,         ItemType::kGpgKey,
    ItemType::kGitRepo, ItemType::kAiSubscription, ItemType::kFile,
    ItemType::kNote,    ItemType::kRepoSecret,     ItemType::kGroup,
};

// The stored text: "api_key", "ssh_key", ..., "group".
std::string_view item_type_text(ItemType type);

// Compares exactly and case-sensitively with the nine stored texts; none for any other text.
std::optional<ItemType> item_type_parse(std::string_view text);

// True for the first seven types: those of listings without a type filter and of search.
// Repository secret files and groups appear only where their type is named, and in the trash.
inline bool item_type_in_all(ItemType type) {
  return static_cast<std::uint8_t>(type) <= static_cast<std::uint8_t>(ItemType::kNote);
}

}  // namespace qm::core
