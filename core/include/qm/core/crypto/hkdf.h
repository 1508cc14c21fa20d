// core/crypto/hkdf.h — HKDF-SHA256 (RFC 5869) in its two halves, for 32-byte keys.
#pragma once

#include <string_view>

#include "qm/core/crypto/envelope.h"
#include "qm/core/crypto/key32.h"

namespace qm::core {

// The pseudorandom key of HKDF-Extract: HMAC-SHA256 keyed by the salt over the input key
// material; an empty salt stands for 32 zero bytes. Empty inputs are valid. Cannot fail (an
// allocation failure inside the library is std::bad_alloc).
Key32 hkdf_sha256_extract(ByteView salt, ByteView input_key_material);

// 32 bytes of HKDF-Expand of the pseudorandom key with the given info label (one HMAC block,
// well within the HKDF output limit). Cannot fail, as above.
Key32 hkdf_sha256_expand32(const Key32& prk, std::string_view info);

}  // namespace qm::core
