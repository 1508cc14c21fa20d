#include "qm/core/json/json_number.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace qm::core {
namespace {

// The plain form is used while the decimal point lies at most this many digits after the first
// digit; beyond it the exponent form is shorter and easier to read.
constexpr int kMaxPlainIntegerDigits = 16;
// The plain form is used for magnitudes down to 1e-5 ("0.00001").
constexpr int kMinPlainPointPosition = -4;

void put_exponent(char*& out, int exponent) {
  *out++ = 'e';
  auto [end, ec] = std::to_chars(out, out + 6, exponent);
  (void)ec;  // an int of at most four digits always fits
  out = end;
}

}  // namespace

std::string_view json_f64_text(double value, JsonF64Buffer& buffer) {
  if (!std::isfinite(value)) {
    std::memcpy(buffer.data(), "null", 4);
    return {buffer.data(), 4};
  }
  // The scientific form gives the shortest round-trip digits: "-d.ddde+XX".
  char sci[32];
  auto [sci_end, ec] = std::to_chars(sci, sci + sizeof sci, value, std::chars_format::scientific);
  (void)ec;  // 32 bytes hold every double in scientific form
  const char* p = sci;
  char* out = buffer.data();
  if (*p == '-')
    *out++ = *p++;
  char digits[20];
  int n = 0;
  for (; *p != 'e'; ++p) {
    if (*p != '.')
      digits[n++] = *p;
  }
  int exponent = 0;
  std::from_chars(p[1] == '+' ? p + 2 : p + 1, sci_end, exponent);
  // Position of the decimal point relative to the first digit: value = 0.digits * 10^point.
  const int point = exponent + 1;

  if (n <= point && point <= kMaxPlainIntegerDigits) {
    std::memcpy(out, digits, n);
    out += n;
    for (int i = n; i < point; ++i)
      *out++ = '0';
    *out++ = '.';
    *out++ = '0';
  } else if (0 < point && point <= kMaxPlainIntegerDigits) {
    std::memcpy(out, digits, point);
    out += point;
    *out++ = '.';
    std::memcpy(out, digits + point, n - point);
    out += n - point;
  } else if (kMinPlainPointPosition <= point && point <= 0) {
    *out++ = '0';
    *out++ = '.';
    for (int i = point; i < 0; ++i)
      *out++ = '0';
    std::memcpy(out, digits, n);
    out += n;
  } else {
    *out++ = digits[0];
    if (n > 1) {
      *out++ = '.';
      std::memcpy(out, digits + 1, n - 1);
      out += n - 1;
    }
    put_exponent(out, point - 1);
  }
  return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

std::string json_f64_string(double value) {
  JsonF64Buffer buffer;
  return std::string(json_f64_text(value, buffer));
}

}  // namespace qm::core
