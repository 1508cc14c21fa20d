#include "qm/core/crypto/argon2id.h"

#include <argon2.h>

#include <fstream>
#include <string>

namespace qm::core {

Result<void, CryptoError> kdf_params_check(const KdfParams& params,
                                           std::optional<std::uint64_t> available_kib) {
  const bool in_range = params.alg == KdfAlg::kArgon2id && params.m_kib >= kKdfMinMemoryKib &&
                        params.t >= 1 && params.p >= 1 && params.p <= kKdfMaxLanes;
  // Linux overcommits: an allocation far beyond the free memory succeeds and the process is
  // then killed while Argon2 fills it, so the size is refused before Argon2 is called.
  const bool affordable = params.m_kib <= kKdfMaxMemoryKib && params.t <= kKdfMaxPasses &&
                          (!available_kib || params.m_kib <= *available_kib);
  if (!in_range || !affordable)
    return CryptoError::Kind::kInvalidKdfParams;
  return {};
}

std::optional<std::uint64_t> available_memory_kib() {
  std::ifstream meminfo("/proc/meminfo");
  std::string name;
  std::uint64_t value = 0;
  std::string unit;
  while (meminfo >> name >> value) {
    std::getline(meminfo, unit);
    if (name == "MemAvailable:")
      return value;  // the kernel reports it in kB, which are KiB
  }
  return std::nullopt;
}

Result<SecretBytes, CryptoError> argon2id_hash(ByteView password, ByteView salt,
                                               const KdfParams& params) {
  QM_TRY(kdf_params_check(params, available_memory_kib()));
  SecretBytes out(kArgon2OutputSize);
  // libargon2 wipes its memory blocks itself (ARGON2_DEFAULT_FLAGS clears memory) and uses one
  // thread per lane.
  const int rc =
      argon2id_hash_raw(params.t, params.m_kib, params.p, password.data(), password.size(),
                        salt.data(), salt.size(), out.data(), out.size());
  if (rc != ARGON2_OK)
    return CryptoError::Kind::kInvalidKdfParams;
  return out;
}

}  // namespace qm::core
