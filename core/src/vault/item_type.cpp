/*
 * Maps item types to their text and back through one table, whose order must match both the enum's
 * values and kAllItemTypes.
 */
#include "qm/core/vault/item_type.h"

namespace qm::core {
namespace {

// Rows store these texts, so renaming one makes existing items unreadable.
constexpr std::array<std::string_view, 9> kTexts = {
    "api_key", "ssh_key", "gpg_key",     "git_repo", "ai_subscription",
    "file",    "note",    "repo_secret", "group",
};

}  // namespace

std::string_view item_type_text(ItemType type) {
  return kTexts[static_cast<std::size_t>(type)];
}

std::optional<ItemType> item_type_parse(std::string_view text) {
  for (std::size_t i = 0; i < kTexts.size(); ++i)
    if (kTexts[i] == text)
      return kAllItemTypes[i];
  return std::nullopt;
}

}  // namespace qm::core
