// core/files/blob_id.h — the ids of blob files: random UUID texts, and the one form in which an
// id from a file body or a blob row is trusted as a file name or a server path.
#pragma once

#include <string>
#include <string_view>

#include "qm/core/crypto/crypto_error.h"
#include "qm/core/result.h"

namespace qm::core {

inline constexpr std::size_t kBlobIdLength = 36;

// A new random (version 4) UUID in lower-case hyphenated text, or RandomUnavailable.
Result<std::string, CryptoError> blob_id_new();

// True for exactly 36 characters: lower-case hexadecimal digits with hyphens at positions 8, 13,
// 18 and 23. Ids arrive in synced bodies; anything else could name a path outside the blob
// folder or another server endpoint, so it is never used.
bool blob_id_valid(std::string_view id);

}  // namespace qm::core
