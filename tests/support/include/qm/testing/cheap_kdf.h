// qm/testing/cheap_kdf.h — the cheapest key-derivation settings the vault accepts, for tests that
// create vaults or accounts and do not measure the derivation itself.
#pragma once

#include "qm/core/crypto/kdf_params.h"

namespace qm::test {

inline constexpr core::KdfParams kCheapKdf{core::KdfAlg::kArgon2id, 65536, 1, 1};

}  // namespace qm::test
