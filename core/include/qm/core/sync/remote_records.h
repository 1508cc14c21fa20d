// core/sync/remote_records.h — the records that pass between the local vault and the account
// server: the account bundle, items as they travel, and the answer for one pushed item. Plain
// values: the HTTP client reads and writes their wire form (byte fields as base64), the vault's
// sync bookkeeping produces and consumes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace qm::core {

// The account as the server returns it at login and from GET /v1/account. The byte fields are
// envelopes (the salt excepted) exactly as the vault stores them.
struct AccountBundle {
  std::string account_id;
  std::string email;
  nlohmann::json kdf_params;  // read with kdf_params_from_json by its users
  std::string role;           // "admin" or "member"
  std::vector<std::uint8_t> wrapped_vault_key;
  std::optional<std::vector<std::uint8_t>> wrapped_by_recovery;
  std::vector<std::uint8_t> key_check;
  std::vector<std::uint8_t> salt;
};

// An item as it travels: the type only as its keyed tag, the body as the item's envelope exactly
// as stored locally. For a push, revision is the local revision (sent as the base revision).
struct SyncItem {
  std::string id;
  std::string type_enc;
  std::vector<std::uint8_t> ciphertext;
  std::int64_t revision = 0;
  std::int64_t updated_at = 0;  // milliseconds since the Unix epoch
  bool deleted = false;

  friend bool operator==(const SyncItem&, const SyncItem&) = default;
};

// The server accepted the pushed change of `id` as `revision`.
struct PushAccepted {
  std::string id;
  std::int64_t revision = 0;
};

// The server refused the pushed change of `id`; `server` is its current copy.
struct PushConflict {
  std::string id;
  SyncItem server;
};

// The answer for one pushed item, tagged on the wire by "status": "ok" or "conflict".
using PushResult = std::variant<PushAccepted, PushConflict>;

// What recording the answers to one pushed batch did: changes the server accepted, and server
// copies that met a local change.
struct PushApplied {
  std::uint64_t accepted = 0;
  std::uint64_t conflicts = 0;
};

// What applying one pulled page did: the items handled (skipped ones included) and those that
// met a local change.
struct PullApplied {
  std::uint64_t items = 0;
  std::uint64_t conflicts = 0;
};

}  // namespace qm::core
