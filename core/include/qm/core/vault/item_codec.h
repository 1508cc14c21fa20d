// core/vault/item_codec.h — sealing and opening item bodies, bound to the item's id and type.
#pragma once

#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/crypto/key32.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/item_type.h"

namespace qm::core {

// Serialises the body compactly with every object's members in ascending byte order, and seals
// it under the Vault Key with aad_item(id, type text, 1). The plaintext is wiped. Fails with
// Crypto (RandomUnavailable).
DbResult<Bytes> item_seal(const Key32& vault_key, std::string_view id, ItemType type,
                          const nlohmann::json& body);

// Opens a sealed body bound to (id, type) and parses it. Fails with Crypto (malformed,
// unsupported version, failed authentication) or Corrupt "item json". The plaintext is wiped.
DbResult<nlohmann::json> item_open(const Key32& vault_key, std::string_view id, ItemType type,
                                   ByteView sealed);

// item_open for a reader of the top-level members in `keep` alone: the body holds those as
// item_open gives them, and may lack the others. Fails as item_open does.
DbResult<nlohmann::json> item_open_members(const Key32& vault_key, std::string_view id,
                                           ItemType type, ByteView sealed,
                                           std::span<const std::string_view> keep);

}  // namespace qm::core
