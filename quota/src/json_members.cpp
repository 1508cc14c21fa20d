/*
 * Reads loosely typed JSON members and turns them into bounded numbers. Lookups return a pointer
 * or null, and the converters accept null, so a lookup can be fed straight into a conversion
 * without a check between. Text is parsed by one strict decimal reader, while the clamping and
 * saturating helpers make sure that later casts and percentages stay in range.
 */
#include "qm/quota/json_members.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "qm/core/util/text.h"

namespace qm::quota {
namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The decimal magnitude of a validated number text whose parse went out of range: positive
// means it overflowed, otherwise it underflowed.
long long decimal_magnitude(std::string_view digits) {
  // For "1e400" there is 1 integer digit plus 400, so 401 means overflow. For "0.0001e-400" the 3
  // leading zeros give -3 - 400 = -403, an underflow.
  std::size_t i = 0;
  long long int_digits = 0;
  long long leading_fraction_zeros = 0;
  bool seen_nonzero = false;
  for (; i < digits.size() && is_digit(digits[i]); ++i) {
    if (digits[i] != '0')
      seen_nonzero = true;
    // Leading zeros don't count, so "007" has one integer digit.
    if (seen_nonzero)
      ++int_digits;
  }
  if (i < digits.size() && digits[i] == '.') {
    for (++i; i < digits.size() && is_digit(digits[i]); ++i) {
      if (seen_nonzero)
        continue;
      if (digits[i] != '0') {
        seen_nonzero = true;
      } else {
        ++leading_fraction_zeros;
      }
    }
  }
  long long exponent = 0;
  if (i < digits.size() && (digits[i] == 'e' || digits[i] == 'E')) {
    ++i;
    bool negative = false;
    // This index needs no bounds test because is_decimal_body has already required a digit after
    // the "e".
    if (digits[i] == '+' || digits[i] == '-')
      negative = digits[i++] == '-';
    for (; i < digits.size(); ++i) {
      // Stops the growth below ten thousand million, so an exponent of any length can't overflow.
      if (exponent < 1'000'000'000)
        exponent = exponent * 10 + (digits[i] - '0');
    }
    if (negative)
      exponent = -exponent;
  }
  return (int_digits > 0 ? int_digits : -leading_fraction_zeros) + exponent;
}

// Digits with an optional fraction (at least one digit in all) and an optional exponent.
bool is_decimal_body(std::string_view s) {
  std::size_t i = 0;
  std::size_t mantissa_digits = 0;
  while (i < s.size() && is_digit(s[i]))
    ++i, ++mantissa_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i]))
      ++i, ++mantissa_digits;
  }
  // Accepts "1." and ".5" but not a lone ".".
  if (mantissa_digits == 0)
    return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-'))
      ++i;
    std::size_t exponent_digits = 0;
    while (i < s.size() && is_digit(s[i]))
      ++i, ++exponent_digits;
    if (exponent_digits == 0)
      return false;
  }
  // The whole text must be used up, so trailing spaces or units make it invalid.
  return i == s.size();
}

}  // namespace

// Null means that the name is absent or that the value is no object. A member holding JSON null
// still returns a pointer. The pointer leads into the given object and is valid only while that
// object lives unchanged.
const Json* json_member(const Json& object, std::string_view name) {
  if (!object.is_object())
    return nullptr;
  const auto it = object.find(name);
  return it == object.end() ? nullptr : &*it;
}

// Stops at the first missing step. An empty list of names returns the root itself.
const Json* json_path(const Json& root, std::initializer_list<std::string_view> names) {
  const Json* at = &root;
  for (const std::string_view name : names) {
    at = json_member(*at, name);
    if (at == nullptr)
      return nullptr;
  }
  return at;
}

std::optional<double> parse_decimal(std::string_view text) {
  bool negative = false;
  std::string_view body = text;
  // The sign is taken off by hand because from_chars refuses a leading "+". A second sign, as in
  // "+-5", then fails the body check.
  if (!body.empty() && (body.front() == '+' || body.front() == '-')) {
    negative = body.front() == '-';
    body.remove_prefix(1);
  }
  const double sign = negative ? -1.0 : 1.0;
  // Infinity and NaN are valid results here; callers that can't use them go through
  // json_finite_f64.
  if (ascii_iequals(body, "inf") || ascii_iequals(body, "infinity")) {
    return sign * std::numeric_limits<double>::infinity();
  }
  if (ascii_iequals(body, "nan"))
    return std::numeric_limits<double>::quiet_NaN();
  if (!is_decimal_body(body))
    return std::nullopt;
  double value = 0;
  const auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value);
  // from_chars leaves the value untouched when out of range and doesn't say in which direction, so
  // the magnitude decides: "-1e400" becomes minus infinity and "1e-400" becomes 0.
  if (ec == std::errc::result_out_of_range) {
    value = decimal_magnitude(body) > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (ec != std::errc() || end != body.data() + body.size()) {
    return std::nullopt;
  }
  return sign * value;
}

std::optional<double> json_f64(const Json* value) {
  if (value == nullptr)
    return std::nullopt;
  if (value->is_number())
    return value->get<double>();
  // The string isn't trimmed, so " 5" yields nothing.
  if (value->is_string())
    return parse_decimal(value->get_ref<const std::string&>());
  return std::nullopt;
}

std::optional<double> json_finite_f64(const Json* value) {
  const auto number = json_f64(value);
  if (!number || !std::isfinite(*number))
    return std::nullopt;
  return number;
}

std::optional<std::string> json_nonempty_str(const Json* value) {
  if (value == nullptr || !value->is_string())
    return std::nullopt;
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty())
    return std::nullopt;
  return text;
}

// NaN counts as 0 and infinity as 100.
double percent_bound(double percent) {
  if (std::isnan(percent))
    return 0;
  if (percent < 0)
    return 0;
  if (percent > 100)
    return 100;
  return percent;
}

// 30 of 120 gives 25, and 150 of 100 is held at 100. A whole of 0 gives 0, since the division is
// not finite.
double ratio_percent(double part, double whole) {
  const double percent = part / whole * 100.0;
  if (!std::isfinite(percent))
    return 0;
  return percent_bound(percent);
}

// Casting a double outside the target range is undefined behaviour, so NaN and both ends are
// handled before the cast.
std::int64_t saturate_i64(double value) {
  if (std::isnan(value))
    return 0;
  // 2^63 is exactly representable; every double below it converts without overflow.
  if (value >= 9223372036854775808.0)
    return std::numeric_limits<std::int64_t>::max();
  if (value <= -9223372036854775808.0)
    return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// Fractions are cut off, so 15.9 becomes 15; round_u32 gives 16.
std::uint32_t saturate_u32(double value) {
  if (std::isnan(value) || value <= 0)
    return 0;
  if (value >= 4294967295.0)
    return 4294967295U;
  return static_cast<std::uint32_t>(value);
}

std::uint32_t round_u32(double value) {
  return saturate_u32(std::round(value));
}

}  // namespace qm::quota
