// app/secrets/secret_diff.h — how the versions of one secret file differ: each side's size and
// line count and, for files of KEY=VALUE lines, one row per key with masked values and whether
// the sides agree. No value leaves in clear.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "qm/core/json/json_writer.h"
#include "qm/core/util/secret.h"

namespace qm::app {

struct SecretDiffSide {
  std::uint64_t size = 0;
  std::uint64_t lines = 0;
  std::optional<std::string> edited_on;
  std::optional<std::int64_t> at;
};

struct SecretDiffKey {
  std::string key;
  std::optional<std::string> disk;  // masked
  std::optional<std::string> vault;
  std::optional<std::string> other;
  bool same = true;
};

struct SecretDiff {
  std::optional<SecretDiffSide> disk;
  SecretDiffSide vault;
  std::optional<SecretDiffSide> other;
  std::vector<SecretDiffKey> keys;
};

void write_json(core::JsonWriter& w, const SecretDiff& diff);

using SecretAssignments = std::vector<std::pair<std::string, SecretString>>;

// The assignments in line order, or none when the content is not UTF-8 or holds a line that is
// not an assignment (blank and "#" lines are skipped; "export " before the key is dropped).
std::optional<SecretAssignments> secret_env_parse(std::span<const std::uint8_t> content);

// "（空）" for nothing left once the quotes at both ends are gone, "••••" up to nine
// characters, else "••••" and the last four characters.
std::string secret_mask_value(std::string_view value);

// The pieces between line feeds that are not empty.
std::uint64_t secret_line_count(std::span<const std::uint8_t> content);

// One side of a comparison: its content, and where it came from.
struct SecretDiffInput {
  std::span<const std::uint8_t> content;
  std::optional<std::string> edited_on;
  std::optional<std::int64_t> at;
};

SecretDiff secret_diff_build(const std::optional<SecretDiffInput>& disk,
                             const SecretDiffInput& vault,
                             const std::optional<SecretDiffInput>& other);

}  // namespace qm::app
