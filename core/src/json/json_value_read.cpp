/*
 * Turns parsed JSON values into C++ types, answering with either the value or an error that tells
 * what was found and what was expected. A value of the wrong kind is an invalid type, while an
 * integer outside the target's range is an invalid value. The narrower integer readers go through
 * a 64-bit read first and pass their own type name along, so the message names the type the caller
 * asked for. Nothing is converted from strings, and floats are not accepted as integers, not even
 * 1.0.
 */
#include "qm/core/json/json_value_read.h"

#include <limits>

#include <nlohmann/json.hpp>

namespace qm::core {
namespace {

using Kind = nlohmann::json::value_t;

bool is_integer_kind(const nlohmann::json& v) {
  return v.type() == Kind::number_unsigned || v.type() == Kind::number_integer;
}

// Reads any integer as a signed 64-bit value when it fits; the caller checks its own range.
JsonReadResult<std::int64_t> read_signed(const nlohmann::json& v, std::string_view expected,
                                         std::int64_t min, std::int64_t max) {
  if (!is_integer_kind(v))
    return json_invalid_type(v, expected);
  if (v.type() == Kind::number_unsigned) {
    const std::uint64_t u = v.get<std::uint64_t>();
    // Compared as unsigned, before the cast: 9223372036854775808 would turn negative if cast first
    // and slip under max. This needs max to be non-negative. The lower bound goes untested here
    // because both callers pass a negative min.
    if (u > static_cast<std::uint64_t>(max))
      return json_invalid_value(v, expected);
    return static_cast<std::int64_t>(u);
  }
  const std::int64_t i = v.get<std::int64_t>();
  if (i < min || i > max)
    return json_invalid_value(v, expected);
  return i;
}

}  // namespace

JsonReadResult<std::string> json_read_string(const nlohmann::json& v) {
  if (!v.is_string())
    return json_invalid_type(v, "a string");
  return v.get<std::string>();
}

JsonReadResult<bool> json_read_bool(const nlohmann::json& v) {
  if (!v.is_boolean())
    return json_invalid_type(v, "a boolean");
  return v.get<bool>();
}

JsonReadResult<std::uint32_t> json_read_u32(const nlohmann::json& v) {
  QM_TRY_ASSIGN(const std::uint64_t u, json_read_u64(v, "u32"));
  // The 64-bit read has let through values up to 2^64 - 1, so 4294967296 is stopped here, where
  // the cast below would make it 0.
  if (u > std::numeric_limits<std::uint32_t>::max())
    return json_invalid_value(v, "u32");
  return static_cast<std::uint32_t>(u);
}

JsonReadResult<std::uint64_t> json_read_u64(const nlohmann::json& v, std::string_view expected) {
  if (v.type() == Kind::number_integer)
    return json_invalid_value(v, expected);  // only negative values are held in this kind
  // json_parse holds "-0" as the float -0.0, so it ends up here as an invalid type and not above
  // with the negatives.
  if (v.type() != Kind::number_unsigned)
    return json_invalid_type(v, expected);
  return v.get<std::uint64_t>();
}

JsonReadResult<std::int32_t> json_read_i32(const nlohmann::json& v) {
  QM_TRY_ASSIGN(const std::int64_t i,
                read_signed(v, "i32", std::numeric_limits<std::int32_t>::min(),
                            std::numeric_limits<std::int32_t>::max()));
  return static_cast<std::int32_t>(i);
}

JsonReadResult<std::int64_t> json_read_i64(const nlohmann::json& v) {
  return read_signed(v, "i64", std::numeric_limits<std::int64_t>::min(),
                     std::numeric_limits<std::int64_t>::max());
}

// Integers are accepted too, so 3 reads as 3.0. Beyond 2^53 the conversion may round:
// 9007199254740993 becomes 9007199254740992.
JsonReadResult<double> json_read_f64(const nlohmann::json& v) {
  switch (v.type()) {
    case Kind::number_float:
      return v.get<double>();
    case Kind::number_unsigned:
      return static_cast<double>(v.get<std::uint64_t>());
    case Kind::number_integer:
      return static_cast<double>(v.get<std::int64_t>());
    default:
      return json_invalid_type(v, "f64");
  }
}

JsonReadResult<std::vector<std::string>> json_read_string_list(const nlohmann::json& v) {
  if (!v.is_array())
    return json_invalid_type(v, "a sequence");
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const auto& element : v) {
    // The first element that is not a string ends the read with that element's own error, and the
    // strings gathered so far are dropped. An empty array gives an empty list.
    QM_TRY_ASSIGN(std::string text, json_read_string(element));
    out.push_back(std::move(text));
  }
  return out;
}

// Answers with the index of the name in `variants`, so the order of that list matters to the
// caller. Both "name" and {"name": null} are accepted and give the same index.
JsonReadResult<std::size_t> json_read_variant(const nlohmann::json& v,
                                              std::span<const std::string_view> variants) {
  const std::string* text = nullptr;
  if (v.is_string()) {
    text = &v.get_ref<const std::string&>();
  } else if (v.is_object()) {
    // Refuses {} as well as objects with several members, so begin() below has a member to point
    // at.
    if (v.size() != 1)
      return json_invalid_value_named("map", "map with a single key");
    const auto member = v.begin();
    // Points into `v` itself, so no copy of the name is made.
    text = &member.key();
    // The name is checked before the value, so an unknown name is reported as such.
    for (std::size_t i = 0; i < variants.size(); ++i) {
      if (variants[i] == *text) {
        // Only null may stand beside the name: {"a": 1} with a known "a" gives an invalid type,
        // expected unit.
        if (!member.value().is_null())
          return json_invalid_type(member.value(), "unit");
        return i;
      }
    }
    return json_unknown_variant(*text, variants);
  } else {
    return json_invalid_type(v, "string or map");
  }
  for (std::size_t i = 0; i < variants.size(); ++i) {
    if (variants[i] == *text)
      return i;
  }
  return json_unknown_variant(*text, variants);
}

}  // namespace qm::core
