// core/json/json_parse.h — parsing JSON text into a value, with the strictness our readers
// need: trailing data, a NUL byte, a byte-order mark and nesting beyond kMaxJsonDepth are
// refused, and the three number kinds stay apart (non-negative integer, negative integer,
// floating point).
#pragma once

#include <cstddef>
#include <string_view>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_read_error.h"
#include "qm/core/result.h"

namespace qm::core {

// Objects and arrays nested deeper than this are refused, so that walking a parsed value (its
// writer, equality, the record readers) has a bounded depth.
inline constexpr std::size_t kMaxJsonDepth = 128;

enum class JsonDuplicates : std::uint8_t {
  // A member named twice counts once, with its last value.
  kKeepLast,
  // A member named twice fails with "duplicate field `{}`".
  kRefuse,
};

// Parses one JSON text. Fails with the parser's message (with line and column) on a syntax
// error, invalid UTF-8 or a NUL byte inside a string, or trailing data; "parse error at line
// {}, column {}: NUL byte outside a string" for a NUL anywhere else, after a complete value
// too; "recursion limit exceeded" beyond kMaxJsonDepth; "duplicate field `{}`" under kRefuse.
// "-0" is held as the floating-point -0.0, so the integer kind only ever holds negative values.
Result<nlohmann::json, JsonReadError> json_parse(
    std::string_view text, JsonDuplicates duplicates = JsonDuplicates::kKeepLast);

// json_parse with duplicate members refused.
inline Result<nlohmann::json, JsonReadError> json_parse_strict(std::string_view text) {
  return json_parse(text, JsonDuplicates::kRefuse);
}

}  // namespace qm::core
