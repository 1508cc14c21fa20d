// core/crypto/argon2id.h — the password hash of the key hierarchy: Argon2id version 0x13 from
// libargon2, with up to 16 lanes, and the checks that run before it takes any memory.
#pragma once

#include <cstdint>
#include <optional>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/kdf_params.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::core {

inline constexpr std::size_t kArgon2OutputSize = 32;

// Refuses, with InvalidKdfParams, parameters outside the valid ranges (m_kib at least 65536, t
// at least 1, p from 1 to 16) and parameters this machine must not attempt: m_kib above 4 GiB or
// above the memory currently available, or more than 64 passes. `available_kib` is the free
// memory to compare with; absent when it is unknown (only the fixed caps apply then).
Result<void, CryptoError> kdf_params_check(const KdfParams& params,
                                           std::optional<std::uint64_t> available_kib);

// MemAvailable of /proc/meminfo in KiB; absent when it cannot be read.
std::optional<std::uint64_t> available_memory_kib();

// Argon2id v0x13 over the password bytes with the salt, no secret and no associated data, 32
// bytes of output, after kdf_params_check against the available memory. Any refusal (the checks,
// a salt shorter than 8 bytes, an allocation Argon2 cannot make) is InvalidKdfParams; every
// working buffer is wiped.
Result<SecretBytes, CryptoError> argon2id_hash(ByteView password, ByteView salt,
                                               const KdfParams& params);

}  // namespace qm::core
