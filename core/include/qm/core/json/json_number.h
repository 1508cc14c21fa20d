// core/json/json_number.h — the JSON text of doubles: shortest round-trip digits, whole values
// keep ".0", exponent form for very large and very small magnitudes.
#pragma once

#include <array>
#include <string>
#include <string_view>

namespace qm::core {

// Room for the longest text json_f64_text can produce ("-2.2250738585072014e-308" and the like).
using JsonF64Buffer = std::array<char, 32>;

// Writes the JSON text of a finite double into the buffer and returns a view of it: the
// shortest decimal that reads back as the same double, in plain form while the decimal point
// falls within 16 digits of the first digit and 4 zeros after it ("3.0", "0.5", "0.00001"),
// else as digits with an exponent without "+" or leading zeros ("1e21", "1.5e-7"). NaN and the
// infinities give "null".
std::string_view json_f64_text(double value, JsonF64Buffer& buffer);

// The same text as an owned string.
std::string json_f64_string(double value);

}  // namespace qm::core
