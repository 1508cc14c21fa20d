// ssh/src/key/key_types.h — SSH algorithm names and the public fields of each key type.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "qm/ssh/public_key.h"
#include "qm/ssh/wire.h"

namespace qm::ssh::detail {

inline constexpr std::string_view kEd25519Name = "ssh-ed25519";
inline constexpr std::string_view kRsaName = "ssh-rsa";
inline constexpr std::string_view kDsaName = "ssh-dss";
inline constexpr std::string_view kSkEcdsaName = "sk-ecdsa-sha2-nistp256@openssh.com";
inline constexpr std::string_view kSkEd25519Name = "sk-ssh-ed25519@openssh.com";
inline constexpr std::string_view kCertSuffix = "-cert-v01@openssh.com";

// Longest single field of a key (an mpint of a 16384-bit modulus has 2049 bytes).
inline constexpr std::size_t kMaxKeyField = 4096;

KeyType key_type_for(std::string_view algorithm);
// "nistp256" for ECDSA and sk-ECDSA types, empty otherwise.
std::string_view curve_of(KeyType type);

// Reads one mpint that is not negative and needs at most `max_magnitude` bytes, and writes it to
// out in its shortest form; fails as WireReader::read_mpint.
WireResult<void> copy_mpint(WireReader& in, WireWriter& out, std::size_t max_magnitude);

// Reads the public fields of one key type from the reader and writes them to out (which holds
// the algorithm name already), the numbers in their shortest form. Fails, leaving nothing
// promised about the reader, when a field is malformed: a negative or oversized number, an
// ECDSA point that is not on its curve. Unknown types are not handled here.
WireResult<void> copy_public_fields(KeyType type, WireReader& in, WireWriter& out);

}  // namespace qm::ssh::detail
