// core/crypto/kdf_params.h — the Argon2id cost parameters stored with the account and exchanged
// with the account server, and their JSON forms.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_read_error.h"
#include "qm/core/result.h"

namespace qm::core {

enum class KdfAlg : std::uint8_t { kArgon2id };

struct KdfParams {
  KdfAlg alg = KdfAlg::kArgon2id;
  std::uint32_t m_kib = 0;  // memory in KiB
  std::uint32_t t = 0;      // passes
  std::uint32_t p = 0;      // lanes

  friend bool operator==(const KdfParams&, const KdfParams&) = default;
};

// The parameters of every new vault: 256 MiB, three passes, four lanes.
inline constexpr KdfParams kKdfDefaults{KdfAlg::kArgon2id, 262144, 3, 4};

// Lower bounds checked at every derivation.
inline constexpr std::uint32_t kKdfMinMemoryKib = 65536;
inline constexpr std::uint32_t kKdfMaxLanes = 16;
// Upper bounds against parameters from a server or a file that would exhaust the machine or
// never finish: refused before any memory is taken.
inline constexpr std::uint32_t kKdfMaxMemoryKib = 4194304;  // 4 GiB
inline constexpr std::uint32_t kKdfMaxPasses = 64;

// The stored form (the account row's kdf_params column): compact, members in declaration order,
// e.g. {"alg":"argon2id","m_kib":262144,"t":3,"p":4}. Cannot fail.
std::string kdf_params_to_json(const KdfParams& params);

// The value form sent in the registration body: an object whose members come out in key order
// (alg, m_kib, p, t). Cannot fail.
nlohmann::json kdf_params_to_value(const KdfParams& params);

// Reads parameters from JSON text: the whole text is one value (white space around it allowed),
// an object with "alg", "m_kib", "t" and "p" (other members ignored, a member named twice
// refused) or an array of the four in declaration order; "alg" must be "argon2id" and each
// number a non-negative integer of 32 bits. Fails with the JSON reader's error, which carries no
// user text: callers map it (opening a vault reports Corrupt "kdf_params"). Ranges are not
// checked here; that happens at every derivation.
Result<KdfParams, JsonReadError> kdf_params_from_text(std::string_view text);

// As kdf_params_from_text, for a value already parsed (duplicates were refused by whoever read
// it with the strict reader).
Result<KdfParams, JsonReadError> kdf_params_from_json(const nlohmann::json& value);

}  // namespace qm::core
