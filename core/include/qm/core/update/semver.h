// core/update/semver.h — Semantic Versioning 2.0.0 versions: the strict reader and the order
// releases are compared in (precedence, then the build metadata as the last tie-break).
#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qm::core {

struct SemVer {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre;    // pre-release identifiers; empty for a release
  std::vector<std::string> build;  // build-metadata identifiers

  std::string text() const;
};

// Reads a version exactly as written ("1.2.3-rc.1+b5"); a leading "v", leading zeros in a
// number, empty identifiers and anything outside the grammar fail.
std::optional<SemVer> parse_semver(std::string_view text);

// The text without its leading "v" characters, the form release texts are read in.
std::string_view strip_leading_v(std::string_view text);

// Precedence as the standard orders it (numbers as numbers, a pre-release below its release,
// identifiers compared field by field), then the build metadata compared the same way.
std::strong_ordering semver_compare(const SemVer& a, const SemVer& b);

inline bool semver_newer(const SemVer& candidate, const SemVer& current) {
  return semver_compare(candidate, current) == std::strong_ordering::greater;
}

}  // namespace qm::core
