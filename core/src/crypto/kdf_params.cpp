#include "qm/core/crypto/kdf_params.h"

namespace qm::core {
namespace {

constexpr const char* kArgon2idText = "argon2id";

}  // namespace

std::string kdf_params_to_json(const KdfParams& params) {
  // Declaration order, not key order: written directly rather than through a key-sorted value.
  return std::string("{\"alg\":\"") + kArgon2idText +
         "\",\"m_kib\":" + std::to_string(params.m_kib) + ",\"t\":" + std::to_string(params.t) +
         ",\"p\":" + std::to_string(params.p) + "}";
}

nlohmann::json kdf_params_to_value(const KdfParams& params) {
  nlohmann::json value = nlohmann::json::object();
  value["alg"] = kArgon2idText;
  value["m_kib"] = params.m_kib;
  value["t"] = params.t;
  value["p"] = params.p;
  return value;
}

}  // namespace qm::core
