// core/vault/item_codec.h — sealing and opening item bodies, bound to the item's id and type,
// and the summary of a sealed body.
#pragma once

#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/json/json_members_parse.h"
#include "qm/core/vault/db.h"
#include "qm/core/vault/item_summary.h"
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

// The summary of a sealed body bound to (id, type) with the row's time and trash flag: what
// item_summary_text gives for the opened body, read from the plaintext for the members a summary
// shows alone. Fails as item_open does. The plaintext is wiped, and so is whatever was decoded
// from it.
DbResult<ItemSummary> item_open_summary(const Key32& vault_key, std::string id, ItemType type,
                                        ByteView sealed, std::int64_t updated_at, bool deleted,
                                        ApiKeyPrefixes prefixes);

// item_open_summary for many bodies one after another, in the room the last one took: its
// associated data, its plaintext and its reading are made again where they lay. What was opened
// and decoded is wiped as soon as each summary is made, and the room is wiped when released.
class SummaryOpener {
 public:
  SummaryOpener(const Key32& vault_key, ApiKeyPrefixes prefixes)
      : key_(vault_key), prefixes_(prefixes) {}

  DbResult<ItemSummary> open(std::string id, ItemType type, ByteView sealed,
                             std::int64_t updated_at, bool deleted);

 private:
  DbResult<ItemSummary> summary_of_plaintext(std::string id, ItemType type, std::int64_t updated_at,
                                             bool deleted);

  const Key32& key_;
  ApiKeyPrefixes prefixes_;
  Bytes aad_;
  SecretBytes plaintext_;
  JsonPlainMembers members_;
};

}  // namespace qm::core
