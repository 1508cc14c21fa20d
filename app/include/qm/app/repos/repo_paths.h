// app/repos/repo_paths.h — where repositories live on this device: the home folder (the one
// OpenSSH uses), "~" in folder texts, the clone root and the folder a clone is made in.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "qm/app/repos/repo_records.h"
#include "qm/app/ssh/ssh_dir.h"
#include "qm/app/state/app_state.h"

namespace qm::app {

// The home folder, "/" when it cannot be determined.
std::filesystem::path repo_home_dir(const HomeSource& home);

// The trimmed text; a leading "~" standing alone or followed by "/" or "\" is the home folder
// joined with the rest after its leading separators (a lone "~" gives the home folder and a
// separator). Checks neither existence nor absoluteness.
std::filesystem::path repo_path_expand(const HomeSource& home, std::string_view text);

// The setting repo_root expanded when it is set and not blank, else the home folder joined
// with "code".
std::filesystem::path repo_root_dir(const AppState& state, const HomeSource& home);

// The folder of the group's clones: its clone folder as written, else the root joined with the
// safe pieces of its name.
std::filesystem::path repo_group_dir(const std::filesystem::path& root, const RepoGroup& group);

// The record's local path when it has one; else the group's folder (the root without a group)
// joined with the safe form of the name; none when the name makes no folder name.
std::optional<std::filesystem::path> repo_clone_target(const std::filesystem::path& root,
                                                       const RepoRecord& record);

// Whether a folder stands at the path (links followed); false when it cannot be told.
bool repo_is_folder(const std::filesystem::path& path);

}  // namespace qm::app
