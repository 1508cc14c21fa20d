/*
 * Works out where repos live on disk, from "~" expansion through the root and group folders to the
 * clone target of one record. Explicitly stored folders win over derived ones at each level.
 */
#include "qm/app/repos/repo_paths.h"

#include "qm/core/util/text.h"
#include "qm/gitops/remote_address.h"

namespace qm::app {

namespace fs = std::filesystem;

fs::path repo_home_dir(const HomeSource& home) {
  if (home)
    if (auto dir = home())
      return *dir;
  return fs::path("/");
}

fs::path repo_path_expand(const HomeSource& home, std::string_view text) {
  const std::string_view trimmed = trim_white_space(text);
  // Only "~" alone or before a slash is expanded; "~bob/x" is returned as it stands.
  if (trimmed.empty() || trimmed.front() != '~' ||
      (trimmed.size() > 1 && trimmed[1] != '/' && trimmed[1] != '\\'))
    return fs::path(trimmed);
  std::string_view rest = trimmed.substr(1);
  // Joining an absolute path would replace the home folder. "~//etc" is cut to "etc" and stays
  // below home.
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
    rest.remove_prefix(1);
  return repo_home_dir(home) / fs::path(rest);
}

fs::path repo_root_dir(const AppState& state, const HomeSource& home) {
  const std::optional<std::string> root =
      state.read_settings([](const Settings& s) { return s.repo_root; });
  if (root && !trim_white_space(*root).empty())
    return repo_path_expand(home, *root);
  return repo_home_dir(home) / "code";
}

fs::path repo_group_dir(const fs::path& root, const RepoGroup& group) {
  if (group.clone_dir)
    return fs::path(*group.clone_dir);
  return gitops::path_join_sanitized(root, group.name);
}

// Without a stored folder, a usable name "app" in a group resolved to /code/web gives
// /code/web/app. None when the name cannot be made into a folder name.
std::optional<fs::path> repo_clone_target(const fs::path& root, const RepoRecord& record) {
  if (record.local_path)
    return fs::path(*record.local_path);
  const fs::path base = record.group ? repo_group_dir(root, *record.group) : root;
  const std::optional<std::string> name = gitops::dir_name_sanitize(record.name);
  if (!name)
    return std::nullopt;
  return base / *name;
}

bool repo_is_folder(const std::filesystem::path& path) {
  // With the error code overload, a path that cannot be examined reads as false instead of
  // throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace qm::app
