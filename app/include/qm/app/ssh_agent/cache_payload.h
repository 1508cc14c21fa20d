// app/ssh_agent/cache_payload.h — the plaintext of the agent's key cache: the keys offered when it
// was saved, private keys included. Written compactly into zeroing buffers and read back by a
// strict reader that copies every text into zeroing buffers too, so no private key lingers in a
// buffer nobody wipes.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/json/secret_json_reader.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/ssh/public_key.h"

namespace qm::app {

// One key as the cache holds it.
struct CachedKey {
  std::string id;
  std::string name;
  std::string fingerprint;
  std::string public_key;    // the OpenSSH line as stored with the key
  SecretString private_key;  // the unencrypted OpenSSH text
  bool confirm = true;
  bool from_group = false;
};

struct CachePayload {
  std::int64_t saved_at = 0;
  std::vector<CachedKey> keys;
};

// The compact JSON array of the keys (members in the order id, name, fingerprint, public_key,
// private_key, confirm, from_group): the same bytes for the same list, every time.
SecretString cached_key_list_json(const std::vector<CachedKey>& keys);
// {"saved_at":…,"keys":[…]} in the compact form, the keys as cached_key_list_json writes them.
SecretString cache_payload_json(const CachePayload& payload);
// SHA-256 of cached_key_list_json: equal digests mean an unchanged key set.
std::array<std::uint8_t, 32> cached_key_digest(const std::vector<CachedKey>& keys);

// Reads a payload: one JSON value with optional white space around it; each record an object
// (exact member names, unknown members skipped with their values, a repeated member or a
// missing one fails, no null anywhere) or an array of its values in member order; "saved_at" an
// integer in the signed 64-bit range. Fails with the fault and its byte offset.
Result<CachePayload, core::SecretJsonFault> cache_payload_read(std::string_view text);

// A cache as loaded: the keys with their parsed public keys, in file order; keys whose line
// does not parse are left out.
struct LoadedKey {
  CachedKey cached;
  ssh::PublicKey key;
};
struct LoadedCache {
  std::vector<LoadedKey> keys;
  std::array<std::uint8_t, 32> digest{};
  std::int64_t saved_at = 0;
};

// The loaded form of a payload (the digest over the keys as given).
std::shared_ptr<const LoadedCache> loaded_cache_of(CachePayload payload);

}  // namespace qm::app
