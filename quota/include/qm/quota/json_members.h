// quota/json_members.h — lenient member reads of providers' answers and login files: numbers
// that may come as numeric text, non-empty texts, bounded percentages and saturating casts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace qm::quota {

using Json = nlohmann::json;

// The member of an object by name; nullptr when the value is no object or has no such member.
const Json* json_member(const Json& object, std::string_view name);
// As json_member, through a chain of object members.
const Json* json_path(const Json& root, std::initializer_list<std::string_view> names);

// Parses the whole text as a decimal floating-point number: optional sign, digits with an
// optional fraction and exponent, or the words inf, infinity and nan in any case. Blanks, hex
// forms and trailing text fail. Out-of-range values give an infinity or zero of their sign.
std::optional<double> parse_decimal(std::string_view text);

// A JSON number (any form) or a string that parse_decimal reads, as a 64-bit float; nullopt for
// a missing member, another type or unreadable text. The value may be non-finite.
std::optional<double> json_f64(const Json* value);
// As json_f64, but a non-finite number counts as missing.
std::optional<double> json_finite_f64(const Json* value);
// The text of a JSON string of at least one byte; nullopt otherwise.
std::optional<std::string> json_nonempty_str(const Json* value);

// A percentage bounded to 0..100 (NaN gives 0).
double percent_bound(double percent);
// part ÷ whole × 100 bounded to 0..100; a non-finite result gives 0.
double ratio_percent(double part, double whole);

// Rounds toward zero to a signed 64-bit value, saturating at both ends; NaN gives 0.
std::int64_t saturate_i64(double value);
// Rounds toward zero to an unsigned 32-bit value; negative values and NaN give 0, larger ones
// 4294967295.
std::uint32_t saturate_u32(double value);
// Rounds to the nearest whole number (halves away from zero), bounded to 0..4294967295.
std::uint32_t round_u32(double value);

}  // namespace qm::quota
