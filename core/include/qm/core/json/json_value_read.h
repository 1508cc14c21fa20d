// core/json/json_value_read.h — typed readers of single JSON values, with the number kinds
// kept apart: an integer reader takes only integers (never 2.0), in its range, and each failure
// carries the message form the user interface expects.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "qm/core/json/json_read_error.h"
#include "qm/core/result.h"

namespace qm::core {

template <class T>
using JsonReadResult = Result<T, JsonReadError>;

// A JSON string, copied unchanged; anything else fails as "invalid type: …, expected a string".
JsonReadResult<std::string> json_read_string(const nlohmann::json& v);
// true or false; anything else fails as "…, expected a boolean".
JsonReadResult<bool> json_read_bool(const nlohmann::json& v);
// A non-negative integer up to 4294967295. A negative or larger integer fails as
// "invalid value: integer `…`, expected u32"; a float or other kind as an invalid type.
JsonReadResult<std::uint32_t> json_read_u32(const nlohmann::json& v);
// A non-negative integer; the expected text names the type the caller reads ("u64", "usize").
JsonReadResult<std::uint64_t> json_read_u64(const nlohmann::json& v,
                                            std::string_view expected = "u64");
// An integer within -2147483648..2147483647, expected text "i32".
JsonReadResult<std::int32_t> json_read_i32(const nlohmann::json& v);
// An integer within the signed 64-bit range, expected text "i64".
JsonReadResult<std::int64_t> json_read_i64(const nlohmann::json& v);
// Any number, integers included, expected text "f64".
JsonReadResult<double> json_read_f64(const nlohmann::json& v);
// An array of strings. A non-array fails with the expected text "a sequence"; the first element
// that is not a string fails the whole list with the expected text "a string".
JsonReadResult<std::vector<std::string>> json_read_string_list(const nlohmann::json& v);

// An enumeration without data: a string equal, byte for byte, to one of the wire texts, or an
// object of exactly one member named by a wire text whose value is null. Yields the index of the
// wire text. Failures: an unknown text; "invalid value: map, expected map with a single key";
// "invalid type: …, expected unit" for a member value other than null; "invalid type: …,
// expected string or map" for any other kind.
JsonReadResult<std::size_t> json_read_variant(const nlohmann::json& v,
                                              std::span<const std::string_view> variants);

}  // namespace qm::core
