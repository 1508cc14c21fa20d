// core/src/sync/member_reader.h — reading the members of one answer object by name: required
// members must be present, types are exact, byte fields are canonical base64. Unknown members
// are never looked at, so they are skipped whatever they hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_parse.h"
#include "qm/core/json/json_value_read.h"

namespace qm::core::sync {

class MemberReader {
 public:
  // Fails with "invalid type: …, expected struct <record>" when the value is not an object.
  static JsonReadResult<MemberReader> open(const nlohmann::json& value, std::string_view record);

  // Required members: missing fails with "missing field `name`"; null is a wrong type.
  JsonReadResult<std::string> string(std::string_view name) const;
  JsonReadResult<std::int64_t> i64(std::string_view name) const;
  JsonReadResult<std::uint64_t> u64(std::string_view name) const;
  JsonReadResult<bool> boolean(std::string_view name) const;
  JsonReadResult<std::vector<std::uint8_t>> bytes(std::string_view name) const;
  // Any JSON value, null included.
  JsonReadResult<nlohmann::json> any(std::string_view name) const;
  // The raw member, for nested records and lists.
  JsonReadResult<const nlohmann::json*> member(std::string_view name) const;

  // Optional members: absent and null both give none.
  JsonReadResult<std::optional<std::string>> opt_string(std::string_view name) const;
  JsonReadResult<std::optional<std::int64_t>> opt_i64(std::string_view name) const;
  JsonReadResult<std::optional<std::vector<std::uint8_t>>> opt_bytes(std::string_view name) const;

 private:
  explicit MemberReader(const nlohmann::json& object) : object_(&object) {}
  const nlohmann::json* find(std::string_view name) const;

  const nlohmann::json* object_;
};

// A JSON string holding canonical standard base64 with padding, decoded.
JsonReadResult<std::vector<std::uint8_t>> read_base64(const nlohmann::json& value);

// "admin" or "member", kept as its text.
JsonReadResult<std::string> read_role(const nlohmann::json& value);

// Parses a whole answer body strictly (duplicate members, depth and trailing text refused) and
// reads it with `read`.
template <class T>
JsonReadResult<T> read_answer(std::string_view body,
                              JsonReadResult<T> (*read)(const nlohmann::json&)) {
  auto parsed = json_parse_strict(body);
  if (!parsed.ok())
    return fail(std::move(parsed).error());
  return read(*parsed);
}

// A JSON array whose every element reads with `read`; one bad element fails the whole list.
template <class T>
JsonReadResult<std::vector<T>> read_list(const nlohmann::json& value,
                                         JsonReadResult<T> (*read)(const nlohmann::json&)) {
  if (!value.is_array())
    return fail(json_invalid_type(value, "a sequence"));
  std::vector<T> out;
  out.reserve(value.size());
  for (const auto& element : value) {
    auto record = read(element);
    if (!record.ok())
      return fail(std::move(record).error());
    out.push_back(std::move(record).value());
  }
  return out;
}

}  // namespace qm::core::sync
