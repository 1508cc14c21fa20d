// gitops/git_locator.h — finding the git program on PATH and the PATH its children get.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/gitops/git_error.h"

namespace qm::gitops {

// Where git was found.
struct GitPath {
  std::filesystem::path program;
  // PATH for every git child: git's folder, then this process's PATH folders without
  // duplicates. Absent when a folder holds ":" and the list cannot be written.
  std::optional<std::string> path_env;
};

// Searches the folders of `path_text` (a PATH value) for an executable "git". Empty and relative
// entries are never searched, so a git planted in the current folder is not picked up; they
// still stay in the child PATH. Fails with kNotFound.
Result<GitPath, GitError> git_locate(std::string_view path_text);

// The process-wide GitPath: found on this process's PATH the first time it succeeds and then
// kept for the life of the process. A failed search is not cached.
Result<GitPath, GitError> git_find();

// The program that git's installation ships beside git (or in <parent>/usr/bin), else the bare
// name to be looked up on PATH when started.
std::filesystem::path git_tool_path(const GitPath& git, std::string_view program);

}  // namespace qm::gitops
