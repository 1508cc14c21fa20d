// gitops/git_status.cpp — one pass over the porcelain v2 lines.
#include "qm/gitops/git_status.h"

#include <limits>

#include "text.h"

namespace qm::gitops {

namespace {

// A number that does not parse or exceeds 32 bits counts as 0, so one odd header does not spoil
// the whole report.
std::uint32_t ab_number(std::string_view rest) {
  unsigned long long v = 0;
  if (!text::parse_unsigned(rest, std::numeric_limits<std::uint32_t>::max(), v))
    return 0;
  return static_cast<std::uint32_t>(v);
}

// Splits "branch.ab +3 -1" at the first space into key and value; here ahead becomes 3 and behind
// 1. Unknown keys are ignored.
void read_header(std::string_view rest, GitStatus& s) {
  std::size_t space = rest.find(' ');
  std::string_view key = rest.substr(0, space);
  std::string_view value =
      space == std::string_view::npos ? std::string_view{} : rest.substr(space + 1);
  if (key == "branch.oid") {
    // A repository without commits reports this word in place of an id, so oid stays unset.
    if (value != "(initial)")
      s.oid = std::string(value);
  } else if (key == "branch.head") {
    // With a detached HEAD there is no branch name, and branch stays unset.
    if (value != "(detached)")
      s.branch = std::string(value);
  } else if (key == "branch.upstream") {
    s.upstream = std::string(value);
  } else if (key == "branch.ab") {
    for (std::string_view token : text::fields(value)) {
      if (token.front() == '+')
        s.ahead = ab_number(token.substr(1));
      if (token.front() == '-')
        s.behind = ab_number(token.substr(1));
    }
  }
}

// Counts one entry by its leading character. Ignored files ("!") and unknown kinds change nothing.
void read_entry(std::string_view line, GitStatus& s) {
  std::size_t first_space = line.find(' ');
  std::string_view kind = line.substr(0, first_space);
  if (kind.size() != 1)
    return;
  switch (kind.front()) {
    case '1':
    case '2': {
      if (first_space == std::string_view::npos)
        return;
      std::string_view rest = line.substr(first_space + 1);
      // The first letter is the index state, the second the working tree state, and "." means
      // unchanged. "M." counts as staged, ".M" as modified, and "MM" as both, so the counts can
      // add up to more than the number of files.
      std::string_view xy = rest.substr(0, rest.find(' '));
      if (xy.size() >= 1 && xy[0] != '.')
        ++s.staged;
      if (xy.size() >= 2 && xy[1] != '.')
        ++s.modified;
      return;
    }
    case 'u':
      ++s.conflicted;
      return;
    case '?':
      ++s.untracked;
      return;
    default:
      return;
  }
}

}  // namespace

// Lines starting with "# " carry branch data and the others are file entries; fields with no
// matching line keep their defaults.
GitStatus porcelain_v2_parse(std::string_view report) {
  GitStatus s;
  for (std::string_view line : text::lines(report)) {
    if (line.empty())
      continue;
    if (line.starts_with("# ")) {
      read_header(line.substr(2), s);
    } else {
      read_entry(line, s);
    }
  }
  return s;
}

}  // namespace qm::gitops
