// gitops/tree_scan.h — git's ignore and tracking facts about paths of a working copy, the
// clone-local exclude file, and the scan of a working tree for secret-file candidates.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"
#include "qm/gitops/git_error.h"

namespace qm::gitops {

struct TreeScanEntry {
  std::string path;  // relative to the repository folder, "/" separators
  std::uint64_t size = 0;
  bool ignored = false;
  friend bool operator==(const TreeScanEntry&, const TreeScanEntry&) = default;
};

// The paths that git's ignore rules cover, asked in runs of at most 100 paths. No git runs for
// an empty list.
Result<std::vector<std::string>, GitError> git_check_ignore(const std::filesystem::path& folder,
                                                            const std::vector<std::string>& paths);

// The paths that git tracks, asked as literal pathspecs in runs of at most 100.
Result<std::vector<std::string>, GitError> git_ls_files(const std::filesystem::path& folder,
                                                        const std::vector<std::string>& paths);

Result<bool, GitError> git_is_ignored(const std::filesystem::path& folder, std::string_view path);
Result<bool, GitError> git_is_tracked(const std::filesystem::path& folder, std::string_view path);

// Makes the path ignored in this clone only, by a line "/path" (with ! # * ? [ \ escaped) in the
// file git names for info/exclude. Nothing changes when it is ignored already. The file is
// replaced through a temporary sibling, so a failure leaves the old rules intact; an exclude
// file that cannot be read is left alone (kIo). A path holding a control character is refused
// (kIo) because it would become two rules.
Result<void, GitError> git_exclude_add(const std::filesystem::path& folder, std::string_view path);

// The files below the folder whose names match the patterns and that git does not track, with
// whether git ignores them; sorted by path. The walk skips links, nested repositories, tool and
// dependency folders, folders 8 levels down and everything after 50000 entries.
Result<std::vector<TreeScanEntry>, GitError> repo_tree_scan(
    const std::filesystem::path& folder, const std::vector<std::string>& patterns);

// Whether the file at the relative path matches one of the secret-file patterns. Names ending in
// ".example", ".sample", ".template" or ".dist" never match.
bool secret_name_match(const std::vector<std::string>& patterns, std::string_view relative_path);

// Byte-wise glob: "*" any run without "/", "?" one byte other than "/", everything else itself.
bool glob_match(std::string_view pattern, std::string_view text);

}  // namespace qm::gitops
