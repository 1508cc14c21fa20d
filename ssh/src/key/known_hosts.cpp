#include "qm/ssh/known_hosts.h"

#include <vector>

#include "qm/core/util/text.h"

namespace qm::ssh {
namespace {

bool blank(char c) {
  return c == ' ' || c == '\t';
}

// The first three fields of a line split at runs of blanks.
std::vector<std::string_view> first_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  std::size_t i = 0;
  while (fields.size() < 3 && i < line.size()) {
    while (i < line.size() && blank(line[i]))
      ++i;
    const std::size_t start = i;
    while (i < line.size() && !blank(line[i]))
      ++i;
    if (i > start)
      fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

std::optional<std::string> known_hosts_name(std::string_view text, const PublicKey& host_key) {
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    line = trim_white_space(line);
    if (line.empty() || line.front() == '#' || line.front() == '@')
      continue;
    const auto fields = first_fields(line);
    if (fields.size() < 3 || fields[0].front() == '|')
      continue;
    const std::string key_line = std::string(fields[1]) + " " + std::string(fields[2]);
    auto key = PublicKey::from_line(key_line);
    if (!key.ok() || !key->same_key(host_key))
      continue;
    // A field that begins with "," names no host before it: the line gives no name at all
    // rather than an empty one.
    const std::string_view first = fields[0].substr(0, fields[0].find(','));
    if (first.empty())
      return std::nullopt;
    return std::string(first);
  }
  return std::nullopt;
}

}  // namespace qm::ssh
