/*
 * Parses, prints and orders semantic versions for the update code. Parsing cuts off the build
 * part, then the pre-release part, and requires exactly three numbers in what is left. Comparison
 * walks the same parts from most to least significant.
 */
#include "qm/core/update/semver.h"

#include <algorithm>

#include "qm/core/util/text.h"

namespace qm::core {
namespace {

bool is_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier_char(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// A numeric part: digits without a leading zero, within 64 bits.
std::optional<std::uint64_t> read_number(std::string_view s) {
  if (s.size() > 1 && s.front() == '0')
    return std::nullopt;
  return read_decimal<std::uint64_t>(s);
}

// Dot-separated identifiers; numeric pre-release identifiers take no leading zero.
std::optional<std::vector<std::string>> read_identifiers(std::string_view s, bool pre_release) {
  std::vector<std::string> out;
  while (true) {
    const std::size_t dot = s.find('.');
    const std::string_view part = s.substr(0, dot);
    if (part.empty() || !std::all_of(part.begin(), part.end(), is_identifier_char))
      return std::nullopt;
    // Build identifiers skip this test, so "1.0.0+01" parses while "1.0.0-01" does not.
    if (pre_release && is_digits(part) && part.size() > 1 && part.front() == '0')
      return std::nullopt;
    out.emplace_back(part);
    if (dot == std::string_view::npos)
      return out;
    s.remove_prefix(dot + 1);
  }
}

// Numeric identifiers rank below alphanumeric ones and compare as numbers (by length first,
// since they have no leading zeros); others compare as ASCII text.
std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool an = is_digits(a);
  const bool bn = is_digits(b);
  if (an && bn) {
    // For numbers without leading zeros, the longer one is larger: 10 beats 9, though text order
    // would say otherwise. No conversion is needed, so long numbers cannot overflow.
    if (a.size() != b.size())
      return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (an != bn)
    return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_fields(const std::vector<std::string>& a,
                                    const std::vector<std::string>& b) {
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (auto c = compare_identifier(a[i], b[i]); c != 0)
      return c;
  }
  // With all shared fields equal, the shorter list ranks lower: alpha comes before alpha.1.
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) {
    if (!out.empty())
      out += '.';
    out += p;
  }
  return out;
}

}  // namespace

std::string SemVer::text() const {
  std::string out =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty())
    out += "-" + join(pre);
  if (!build.empty())
    out += "+" + join(build);
  return out;
}

std::optional<SemVer> parse_semver(std::string_view text) {
  SemVer v;
  // The build part must be cut first because it may contain a hyphen: in "1.0.0+a-b" the hyphen
  // does not start a pre-release.
  const std::size_t plus = text.find('+');
  if (plus != std::string_view::npos) {
    auto build = read_identifiers(text.substr(plus + 1), false);
    if (!build)
      return std::nullopt;
    v.build = std::move(*build);
    text = text.substr(0, plus);
  }
  const std::size_t dash = text.find('-');
  // Only the first hyphen separates, so "1.0.0-a-b" has the single pre-release identifier "a-b".
  if (dash != std::string_view::npos) {
    auto pre = read_identifiers(text.substr(dash + 1), true);
    if (!pre)
      return std::nullopt;
    v.pre = std::move(*pre);
    text = text.substr(0, dash);
  }
  std::uint64_t* fields[] = {&v.major, &v.minor, &v.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos))
      return std::nullopt;
    auto n = read_number(text.substr(0, dot));
    if (!n)
      return std::nullopt;
    *fields[i] = *n;
    text = i < 2 ? text.substr(dot + 1) : std::string_view();
  }
  return v;
}

std::string_view strip_leading_v(std::string_view text) {
  // Removes every leading lowercase v, so "vv1.0.0" becomes "1.0.0".
  while (text.starts_with('v'))
    text.remove_prefix(1);
  return text;
}

std::strong_ordering semver_compare(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0)
    return c;
  if (auto c = a.minor <=> b.minor; c != 0)
    return c;
  if (auto c = a.patch <=> b.patch; c != 0)
    return c;
  // A release ranks above its own pre-releases: 1.0.0 is greater than 1.0.0-rc.1. This needs its
  // own test because compare_fields would put the empty list first.
  if (a.pre.empty() != b.pre.empty())
    return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_fields(a.pre, b.pre); c != 0)
    return c;
  // The build part breaks the remaining ties, so 1.0.0+2 is newer than 1.0.0+1, and both are newer
  // than 1.0.0. Both the newer-version and signed-version checks depend on this order.
  return compare_fields(a.build, b.build);
}

}  // namespace qm::core
