/*
 * Reads key derivation parameters from JSON, given either as an object with named members or as an
 * array of four values. Both forms become the same array of pointers, which read_fields then
 * converts. Ranges are not checked here; kdf_params_check does that before a derivation.
 */
#include <array>

#include "qm/core/crypto/kdf_params.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_value_read.h"

namespace qm::core {
namespace {

constexpr std::string_view kRecordName = "struct KdfParams";
constexpr std::array<std::string_view, 1> kAlgTexts = {"argon2id"};
// The order matters: read_fields picks values by these positions, and the array form must follow
// it too.
constexpr std::array<std::string_view, 4> kFieldNames = {"alg", "m_kib", "t", "p"};

Result<KdfParams, JsonReadError> read_fields(std::array<const nlohmann::json*, 4> fields) {
  KdfParams params;
  QM_TRY(json_read_variant(*fields[0], kAlgTexts));
  // Set without looking at the match, because kAlgTexts has a single entry.
  params.alg = KdfAlg::kArgon2id;
  QM_TRY_ASSIGN(params.m_kib, json_read_u32(*fields[1]));
  QM_TRY_ASSIGN(params.t, json_read_u32(*fields[2]));
  QM_TRY_ASSIGN(params.p, json_read_u32(*fields[3]));
  return params;
}

Result<KdfParams, JsonReadError> read_object(const nlohmann::json& value) {
  std::array<const nlohmann::json*, 4> fields{};
  for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
    // The first absent name in kFieldNames order is reported, and members with other names are
    // ignored.
    const auto found = value.find(kFieldNames[i]);
    if (found == value.end())
      return json_missing_field(kFieldNames[i]);
    fields[i] = &*found;
  }
  return read_fields(fields);
}

Result<KdfParams, JsonReadError> read_array(const nlohmann::json& value) {
  // Checked before indexing, since reading past the end of a const JSON array is undefined.
  if (value.size() != kFieldNames.size())
    return json_invalid_length(value.size(), "struct KdfParams with 4 elements");
  return read_fields({&value[0], &value[1], &value[2], &value[3]});
}

}  // namespace

Result<KdfParams, JsonReadError> kdf_params_from_json(const nlohmann::json& value) {
  if (value.is_object())
    return read_object(value);
  if (value.is_array())
    return read_array(value);
  return json_invalid_type(value, kRecordName);
}

Result<KdfParams, JsonReadError> kdf_params_from_text(std::string_view text) {
  QM_TRY_ASSIGN(const nlohmann::json value, json_parse_strict(text));
  return kdf_params_from_json(value);
}

}  // namespace qm::core
