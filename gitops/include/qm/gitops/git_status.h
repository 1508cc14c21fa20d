// gitops/git_status.h — the summary of "git status --porcelain=v2 --branch".
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qm::gitops {

struct GitStatus {
  std::optional<std::string> branch;    // absent on a detached HEAD
  std::optional<std::string> oid;       // absent before the first commit
  std::optional<std::string> upstream;  // absent when the branch tracks nothing
  std::uint32_t ahead = 0;
  std::uint32_t behind = 0;
  std::uint32_t staged = 0;
  std::uint32_t modified = 0;
  std::uint32_t conflicted = 0;
  std::uint32_t untracked = 0;

  friend bool operator==(const GitStatus&, const GitStatus&) = default;
};

// Reads the complete porcelain v2 report. Never fails: unknown and malformed lines are skipped
// and an unreadable ahead/behind number counts as 0.
GitStatus porcelain_v2_parse(std::string_view report);

}  // namespace qm::gitops
