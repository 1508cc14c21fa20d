// gitops/git_locator.cpp — PATH search and the child PATH.
#include "qm/gitops/git_locator.h"

#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <vector>

namespace qm::gitops {

namespace {

namespace fs = std::filesystem;

// Empty entries are kept: "a::b" gives "a", "" and "b", and an empty text gives one empty entry.
// git_locate has to skip them.
std::vector<std::string> split_path_list(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  for (;;) {
    std::size_t colon = text.find(':', start);
    out.emplace_back(
        text.substr(start, colon == std::string_view::npos ? text.npos : colon - start));
    if (colon == std::string_view::npos)
      break;
    start = colon + 1;
  }
  return out;
}

// Folders compare by component, so "/usr/bin/" and "/usr/bin" are one folder.
fs::path folder_key(const std::string& folder) {
  // fs::path sees an empty last component in "/usr/bin/", so the slashes are removed before
  // comparing; a lone "/" stays as the root.
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/')
    f.pop_back();
  return fs::path(f);
}

bool is_executable_file(const fs::path& p) {
  // With an error code, a missing or unreadable path counts as not executable instead of throwing.
  std::error_code ec;
  return fs::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// Moves git's own folder to the front so that programs git starts are looked up there first. With
// git in /opt/bin, "/usr/bin:/opt/bin" becomes "/opt/bin:/usr/bin".
std::optional<std::string> build_path_env(const std::string& git_folder,
                                          const std::vector<std::string>& folders) {
  std::vector<std::string> list{git_folder};
  for (const std::string& f : folders) {
    bool seen = false;
    for (const std::string& have : list)
      seen = seen || folder_key(have) == folder_key(f);
    if (!seen)
      list.push_back(f);
  }
  std::string joined;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // PATH has no escape for a colon inside a folder name. Without a value, git_child_environment
    // leaves the inherited PATH alone.
    if (list[i].find(':') != std::string::npos)
      return std::nullopt;
    if (i != 0)
      joined.push_back(':');
    joined.append(list[i]);
  }
  return joined;
}

std::mutex g_cache_mutex;
std::optional<GitPath> g_cache;

}  // namespace

Result<GitPath, GitError> git_locate(std::string_view path_text) {
  const std::vector<std::string> folders = split_path_list(path_text);
  for (const std::string& folder : folders) {
    // Empty and relative entries depend on the current folder, so a program named git in a working
    // directory is not picked up through them.
    if (folder.empty() || folder.front() != '/')
      continue;
    fs::path candidate = fs::path(folder) / "git";
    if (is_executable_file(candidate)) {
      return GitPath{candidate, build_path_env(folder, folders)};
    }
  }
  return GitError::not_found();
}

Result<GitPath, GitError> git_find() {
  {
    // This lock ends before the search, so slow file checks do not hold up other callers.
    std::lock_guard lock(g_cache_mutex);
    if (g_cache)
      return *g_cache;
  }
  const char* path = std::getenv("PATH");
  // A failed search returns here without touching the cache, so a git installed later can still be
  // found; a successful result is kept for the life of the process.
  QM_TRY_ASSIGN(GitPath found, git_locate(path ? path : ""));
  std::lock_guard lock(g_cache_mutex);
  // Another thread may have filled the cache during the search. Its result stays, and both callers
  // return the same one.
  if (!g_cache)
    g_cache = std::move(found);
  return *g_cache;
}

// Looks beside git first, then in usr/bin under the parent folder: for /opt/git/cmd/git that is
// /opt/git/cmd/ssh, then /opt/git/usr/bin/ssh. If neither is executable, the bare name is
// returned.
fs::path git_tool_path(const GitPath& git, std::string_view program) {
  const fs::path dir = git.program.parent_path();
  const fs::path beside = dir / program;
  if (is_executable_file(beside))
    return beside;
  const fs::path parent = dir.has_parent_path() ? dir.parent_path() : dir;
  const fs::path usr_bin = parent / "usr" / "bin" / program;
  if (is_executable_file(usr_bin))
    return usr_bin;
  return fs::path(program);
}

}  // namespace qm::gitops
