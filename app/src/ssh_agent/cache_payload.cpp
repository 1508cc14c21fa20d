// The cache payload's writer and its strict reader. The reader walks the payload with core's
// secret JSON reader rather than a JSON library's parser, because the texts it reads hold private
// keys and every copy of them must land in a buffer that is wiped.
#include "qm/app/ssh_agent/cache_payload.h"

#include "qm/core/json/json_fields.h"
#include "qm/core/json/secret_json_reader.h"
#include "qm/core/util/sha256.h"

namespace qm::app {
namespace {

// Shared by the payload and the digest text, so the digest covers the key list just as the payload
// stores it. A renamed or added field must also go into the reader's kNames.
void write_keys(core::JsonWriter& w, const std::vector<CachedKey>& keys) {
  w.begin_array();
  for (const CachedKey& k : keys) {
    w.begin_object();
    core::json_field_string(w, "id", k.id);
    core::json_field_string(w, "name", k.name);
    core::json_field_string(w, "fingerprint", k.fingerprint);
    core::json_field_string(w, "public_key", k.public_key);
    // The private key is copied into the writer's buffer, so a caller must create the writer with
    // JsonBuffer::kZeroing.
    core::json_field_string(w, "private_key", k.private_key.view());
    core::json_field_bool(w, "confirm", k.confirm);
    core::json_field_bool(w, "from_group", k.from_group);
    w.end_object();
  }
  w.end_array();
}

// The payload's shape, walked with the secret reader of core.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view text) : in_(text) {}

  Result<CachePayload, std::string> payload() {
    auto p = read_payload();
    if (!p.ok())
      return std::move(p).error().text;
    // A complete object followed by more text, such as {...}x, fails as a whole.
    if (!in_.at_end())
      return in_.fail("trailing characters").text;
    return std::move(p).value();
  }

 private:
  using Fault = core::SecretJsonFault;

  // Stores a value that was read or passes its fault on, leaving the slot as it was.
  template <class T>
  static Result<void, Fault> into(Result<T, Fault> r, T& slot) {
    if (!r.ok())
      return std::move(r).error();
    slot = std::move(r).value();
    return {};
  }

  Result<CachedKey, Fault> cached_key() {
    // A name's position here is the case number in the switch below, so both must change together.
    // Number 4, the private key, is the one text read with string() and not plain_string().
    static constexpr std::string_view kNames[] = {
        "id", "name", "fingerprint", "public_key", "private_key", "confirm", "from_group"};
    CachedKey k;
    QM_TRY(in_.record(kNames, [&](std::size_t i) -> Result<void, Fault> {
      switch (i) {
        case 0:
          return into(in_.plain_string(), k.id);
        case 1:
          return into(in_.plain_string(), k.name);
        case 2:
          return into(in_.plain_string(), k.fingerprint);
        case 3:
          return into(in_.plain_string(), k.public_key);
        case 4:
          return into(in_.string(), k.private_key);
        case 5:
          return into(in_.boolean(), k.confirm);
        // Stands for 6, from_group. A further name without its own case would end up here too.
        default:
          return into(in_.boolean(), k.from_group);
      }
    }));
    return k;
  }

  Result<std::vector<CachedKey>, Fault> key_list() {
    if (!in_.eat('['))
      return in_.fail("expected an array");
    std::vector<CachedKey> keys;
    // The loop below reads a key before it looks for a comma, so the empty list is settled first.
    // After a comma another key must follow, which refuses "[k,]".
    if (in_.eat(']'))
      return keys;
    do {
      QM_TRY_ASSIGN(CachedKey k, cached_key());
      keys.push_back(std::move(k));
    } while (in_.eat(','));
    if (!in_.eat(']'))
      return in_.fail("expected ']'");
    return keys;
  }

  Result<CachePayload, Fault> read_payload() {
    static constexpr std::string_view kNames[] = {"saved_at", "keys"};
    CachePayload p;
    QM_TRY(in_.record(kNames, [&](std::size_t i) -> Result<void, Fault> {
      return i == 0 ? into(in_.i64(), p.saved_at) : into(key_list(), p.keys);
    }));
    return p;
  }

  core::SecretJsonReader in_;
};

}  // namespace

SecretString cached_key_list_json(const std::vector<CachedKey>& keys) {
  core::JsonWriter w(core::JsonLayout::kCompact, core::JsonBuffer::kZeroing);
  write_keys(w, keys);
  return w.take_secret();
}

SecretString cache_payload_json(const CachePayload& payload) {
  core::JsonWriter w(core::JsonLayout::kCompact, core::JsonBuffer::kZeroing);
  w.begin_object();
  core::json_field_i64(w, "saved_at", payload.saved_at);
  w.key("keys");
  write_keys(w, payload.keys);
  w.end_object();
  return w.take_secret();
}

// Depends on the keys and their order but not on saved_at, so saving an unchanged list later gives
// the same digest.
std::array<std::uint8_t, 32> cached_key_digest(const std::vector<CachedKey>& keys) {
  const SecretString text = cached_key_list_json(keys);
  return sha256(text.bytes());
}

Result<CachePayload, std::string> cache_payload_read(std::string_view text) {
  return PayloadReader(text).payload();
}

std::shared_ptr<const LoadedCache> loaded_cache_of(CachePayload payload) {
  auto loaded = std::make_shared<LoadedCache>();
  // Taken before the loop moves the keys out, and over the full list, including entries skipped
  // below.
  loaded->digest = cached_key_digest(payload.keys);
  loaded->saved_at = payload.saved_at;
  for (CachedKey& k : payload.keys) {
    // A key whose public line does not parse is left out, and the others still load.
    auto key = ssh::PublicKey::from_line(k.public_key);
    if (!key.ok())
      continue;
    loaded->keys.push_back({std::move(k), std::move(key).value()});
  }
  return loaded;
}

}  // namespace qm::app
