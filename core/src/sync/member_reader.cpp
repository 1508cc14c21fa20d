/*
 * Gives by-name access to the members of a JSON object and turns absence, a wrong type or bad
 * base64 into a JsonReadError. Required getters go through member(), which fails on absence; the
 * optional ones use find() and treat absence and null alike. A MemberReader keeps just a pointer
 * to the object, so the parsed document must outlive the reader and the pointers it hands out.
 */
#include "member_reader.h"

#include <array>

#include "qm/core/util/base64.h"

namespace qm::core::sync {

JsonReadResult<MemberReader> MemberReader::open(const nlohmann::json& value,
                                                std::string_view record) {
  if (!value.is_object())
    return fail(json_invalid_type(value, "struct " + std::string(record)));
  return MemberReader(value);
}

// A null pointer means the member is absent. A member holding JSON null gives a valid pointer to a
// null value, which is why the optional getters test both.
const nlohmann::json* MemberReader::find(std::string_view name) const {
  const auto it = object_->find(name);
  return it == object_->end() ? nullptr : &*it;
}

JsonReadResult<const nlohmann::json*> MemberReader::member(std::string_view name) const {
  const nlohmann::json* v = find(name);
  if (v == nullptr)
    return fail(json_missing_field(name));
  return v;
}

JsonReadResult<std::string> MemberReader::string(std::string_view name) const {
  QM_TRY_ASSIGN(const nlohmann::json* v, member(name));
  return json_read_string(*v);
}

JsonReadResult<std::int64_t> MemberReader::i64(std::string_view name) const {
  QM_TRY_ASSIGN(const nlohmann::json* v, member(name));
  return json_read_i64(*v);
}

JsonReadResult<std::uint64_t> MemberReader::u64(std::string_view name) const {
  QM_TRY_ASSIGN(const nlohmann::json* v, member(name));
  return json_read_u64(*v);
}

JsonReadResult<bool> MemberReader::boolean(std::string_view name) const {
  QM_TRY_ASSIGN(const nlohmann::json* v, member(name));
  return json_read_bool(*v);
}

JsonReadResult<std::vector<std::uint8_t>> MemberReader::bytes(std::string_view name) const {
  QM_TRY_ASSIGN(const nlohmann::json* v, member(name));
  return read_base64(*v);
}

JsonReadResult<nlohmann::json> MemberReader::any(std::string_view name) const {
  QM_TRY_ASSIGN(const nlohmann::json* v, member(name));
  // Returns a copy, so the result stays usable after the document is gone, unlike the pointer from
  // member().
  return *v;
}

JsonReadResult<std::optional<std::string>> MemberReader::opt_string(std::string_view name) const {
  const nlohmann::json* v = find(name);
  // Absence is tested first, since is_null() needs a real value. A present member of the wrong
  // type is still an error, not none.
  if (v == nullptr || v->is_null())
    return std::optional<std::string>();
  QM_TRY_ASSIGN(std::string text, json_read_string(*v));
  return std::optional<std::string>(std::move(text));
}

JsonReadResult<std::optional<std::int64_t>> MemberReader::opt_i64(std::string_view name) const {
  const nlohmann::json* v = find(name);
  if (v == nullptr || v->is_null())
    return std::optional<std::int64_t>();
  QM_TRY_ASSIGN(std::int64_t n, json_read_i64(*v));
  return std::optional<std::int64_t>(n);
}

JsonReadResult<std::optional<std::vector<std::uint8_t>>> MemberReader::opt_bytes(
    std::string_view name) const {
  const nlohmann::json* v = find(name);
  if (v == nullptr || v->is_null())
    return std::optional<std::vector<std::uint8_t>>();
  QM_TRY_ASSIGN(std::vector<std::uint8_t> bytes, read_base64(*v));
  return std::optional<std::vector<std::uint8_t>>(std::move(bytes));
}

JsonReadResult<std::vector<std::uint8_t>> read_base64(const nlohmann::json& value) {
  QM_TRY_ASSIGN(const std::string text, json_read_string(value));
  auto bytes = qm::base64_decode(text);
  // Reached for strings that do not decode; a value that is no string has already failed above.
  if (!bytes)
    return fail(JsonReadError("Invalid base64 text"));
  return std::move(*bytes);
}

JsonReadResult<std::string> read_role(const nlohmann::json& value) {
  static constexpr std::array<std::string_view, 2> kRoles = {"admin", "member"};
  QM_TRY_ASSIGN(const std::size_t index, json_read_variant(value, kRoles));
  // The index comes from the same table, so it is in range; other role names have failed above.
  return std::string(kRoles[index]);
}

}  // namespace qm::core::sync
