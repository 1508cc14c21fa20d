/*
 * Compares up to three versions of a secret file, disk, vault and other. Each present side is
 * summed up by size and line count; then, if all of them parse as assignments, every key gets a
 * row with masked values and a same flag. The raw values are compared but masked copies are
 * stored, so the result and its JSON hold no value in full.
 */
#include "qm/app/secrets/secret_diff.h"

#include <algorithm>
#include <array>

#include "qm/core/json/json_fields.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::app {
namespace {

// The number of bullets is fixed, so the mask doesn't show how long the value is.
constexpr std::string_view kBullets = "••••";

std::string_view diff_text(std::span<const std::uint8_t> bytes) {
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

bool key_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-' || c == '.';
}

void write_side(core::JsonWriter& w, const std::optional<SecretDiffSide>& side) {
  if (!side) {
    w.null();
    return;
  }
  w.begin_object();
  w.key("size");
  w.u64(side->size);
  w.key("lines");
  w.u64(side->lines);
  core::json_field_opt_string(w, "edited_on", side->edited_on);
  w.key("at");
  if (side->at)
    w.i64(*side->at);
  else
    w.null();
  w.end_object();
}

// The value of the last assignment of the key, when the side has one.
const SecretString* last_value(const SecretAssignments& side, std::string_view key) {
  // The loop runs on after a match, because a later assignment overrides an earlier one: A=1
  // followed by A=2 gives 2.
  const SecretString* found = nullptr;
  for (const auto& [k, v] : side)
    if (k == key)
      found = &v;
  return found;
}

SecretDiffSide side_of(const SecretDiffInput& in) {
  return {in.content.size(), secret_line_count(in.content), in.edited_on, in.at};
}

}  // namespace

void write_json(core::JsonWriter& w, const SecretDiff& diff) {
  w.begin_object();
  w.key("disk");
  write_side(w, diff.disk);
  w.key("vault");
  write_side(w, diff.vault);
  w.key("other");
  write_side(w, diff.other);
  w.key("keys");
  w.begin_array();
  for (const SecretDiffKey& k : diff.keys) {
    w.begin_object();
    w.key("key");
    w.string(k.key);
    core::json_field_opt_string(w, "disk", k.disk);
    core::json_field_opt_string(w, "vault", k.vault);
    core::json_field_opt_string(w, "other", k.other);
    w.key("same");
    w.boolean(k.same);
    w.end_object();
  }
  w.end_array();
  w.end_object();
}

// One line without an equals sign or with an odd key gives no result for the whole content. Blank
// lines and # comments are skipped, so empty content gives an empty list, not a missing one. The
// line export A = 1 yields key A with value 1; quotes stay in the value.
std::optional<SecretAssignments> secret_env_parse(std::span<const std::uint8_t> content) {
  const std::string_view text = diff_text(content);
  if (!is_valid_utf8(text))
    return std::nullopt;
  SecretAssignments out;
  std::size_t start = 0;
  // A final newline leaves one empty rest to look at, and end + 1 then passes the size and ends
  // the loop. For A=1 and a newline, size 4, start goes 0, 4, 5.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos)
      end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty() && line.back() == '\r' && end < text.size())
      line.remove_suffix(1);
    start = end + 1;
    line = trim_white_space(line);
    if (line.empty() || line.front() == '#')
      continue;
    if (line.size() >= 7 && line.substr(0, 7) == "export ")
      line.remove_prefix(7);
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
      return std::nullopt;
    const std::string_view key = trim_white_space(line.substr(0, eq));
    if (key.empty() || !std::all_of(key.begin(), key.end(), key_char))
      return std::nullopt;
    out.emplace_back(std::string(key), SecretString(trim_white_space(line.substr(eq + 1))));
  }
  return out;
}

// Quotes at both ends are stripped before counting. Nine scalars yield bullets alone; from ten on
// a short suffix follows, so abcdefghij ends in ghij and the first six stay hidden.
std::string secret_mask_value(std::string_view value) {
  const auto quote = [](char c) { return c == '"' || c == '\''; };
  while (!value.empty() && quote(value.front()))
    value.remove_prefix(1);
  while (!value.empty() && quote(value.back()))
    value.remove_suffix(1);
  const std::size_t count = count_scalars(value);
  if (count == 0)
    return "（空）";
  if (count < 10)
    return std::string(kBullets);
  return std::string(kBullets) + std::string(utf8_suffix(value, 4));
}

std::uint64_t secret_line_count(std::span<const std::uint8_t> content) {
  std::uint64_t lines = 0;
  bool in_line = false;
  for (const std::uint8_t b : content) {
    if (b == '\n') {
      lines += in_line ? 1 : 0;
      in_line = false;
    } else {
      in_line = true;
    }
  }
  return lines + (in_line ? 1 : 0);
}

SecretDiff secret_diff_build(const std::optional<SecretDiffInput>& disk,
                             const SecretDiffInput& vault,
                             const std::optional<SecretDiffInput>& other) {
  SecretDiff diff;
  if (disk)
    diff.disk = side_of(*disk);
  diff.vault = side_of(vault);
  if (other)
    diff.other = side_of(*other);

  // The present sides in the order disk, vault, other; an absent one has no assignments.
  std::array<std::optional<SecretAssignments>, 3> parsed;
  // The pointers tell an absent side from a present one without assignments, which parsed alone
  // can't do.
  const std::array<const SecretDiffInput*, 3> inputs = {disk ? &*disk : nullptr, &vault,
                                                        other ? &*other : nullptr};
  for (std::size_t i = 0; i < 3; ++i) {
    if (inputs[i] == nullptr) {
      parsed[i] = SecretAssignments{};
      continue;
    }
    parsed[i] = secret_env_parse(inputs[i]->content);
    // A side that isn't a list of assignments leaves keys empty, while the sizes and line counts
    // set above are still returned.
    if (!parsed[i])
      return diff;
  }
  std::vector<std::string> names;
  for (const auto& side : parsed)
    for (const auto& [k, v] : *side)
      names.push_back(k);
  std::sort(names.begin(), names.end());
  names.erase(std::unique(names.begin(), names.end()), names.end());
  for (const std::string& name : names) {
    SecretDiffKey row{name, {}, {}, {}, true};
    const SecretString* previous = nullptr;
    bool first = true;
    std::array<std::optional<std::string>*, 3> masked = {&row.disk, &row.vault, &row.other};
    for (std::size_t i = 0; i < 3; ++i) {
      if (inputs[i] == nullptr)
        continue;
      const SecretString* value = last_value(*parsed[i], name);
      if (value != nullptr)
        *masked[i] = secret_mask_value(value->view());
      // A present side is compared with the present one before it, which is enough because
      // equality carries over. With A=1 on disk and in the vault but no A in other, the last step
      // meets a value and none, and same becomes false. An absent side was skipped above and makes
      // no difference.
      if (!first) {
        const bool agree =
            (previous == nullptr && value == nullptr) ||
            (previous != nullptr && value != nullptr && previous->view() == value->view());
        row.same = row.same && agree;
      }
      previous = value;
      first = false;
    }
    diff.keys.push_back(std::move(row));
  }
  // Differing keys come first, and names decide within each half.
  std::stable_sort(diff.keys.begin(), diff.keys.end(),
                   [](const SecretDiffKey& a, const SecretDiffKey& b) {
                     if (a.same != b.same)
                       return !a.same;
                     return a.key < b.key;
                   });
  return diff;
}

}  // namespace qm::app
