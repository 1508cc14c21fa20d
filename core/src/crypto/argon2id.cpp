#include "qm/core/crypto/argon2id.h"

#include <argon2.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "argon2_memory.h"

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
  if (password.size() > UINT32_MAX || salt.size() > UINT32_MAX)
    return CryptoError::Kind::kInvalidKdfParams;  // beyond what libargon2 takes
  SecretBytes out(kArgon2OutputSize);
  // libargon2 only reads the password and the salt: no flag asks it to clear them.
  argon2_context context{};
  context.out = out.data();
  context.outlen = static_cast<std::uint32_t>(out.size());
  context.pwd = const_cast<std::uint8_t*>(password.data());
  context.pwdlen = static_cast<std::uint32_t>(password.size());
  context.salt = const_cast<std::uint8_t*>(salt.data());
  context.saltlen = static_cast<std::uint32_t>(salt.size());
  context.t_cost = params.t;
  context.m_cost = params.m_kib;
  context.lanes = params.p;
  context.threads = params.p;  // one thread per lane
  context.version = ARGON2_VERSION_13;
  // The blocks on huge pages; libargon2 wipes them before it hands them back.
  context.allocate_cbk = argon2_memory::allocate;
  context.free_cbk = argon2_memory::release;
  context.flags = ARGON2_DEFAULT_FLAGS;
  const int rc = argon2_ctx(&context, Argon2_id);
  if (rc != ARGON2_OK)
    return CryptoError::Kind::kInvalidKdfParams;
  return out;
}

}  // namespace qm::core
