// app/repos/repo_local.h — where repositories live on this device and how the user gets into
// them: a repository's clone folder and its two switches (pull automatically, hidden), a
// group's folder for new clones, the folder dialog, and opening a clone in a terminal, VS Code
// or the file manager. Everything stored here is a per-device value, never synchronised, so
// only "repos-changed" is announced.
#pragma once

#include <optional>
#include <string>

#include "qm/app/command/app_handle.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/app/repos/repo_services.h"
#include "qm/app/repos/repo_vocabulary.h"
#include "qm/core/result.h"
#include "qm/platform/spawner.h"

namespace qm::app {

// `repo_set_local`: each given value is written in turn (a blank folder forgets the clone; a
// folder must be absolute once "~" is expanded: "本地路径必须是绝对路径", checked before any
// write). A changed folder drops the repository's read state and wakes the secret-file
// thread; a given `hidden` announces "repos-changed" at once; the repository is then read
// again and "repos-changed" follows.
Result<Nothing, CmdError> repo_set_local(RepoServices& repos, std::string id,
                                         std::optional<std::string> local_path,
                                         std::optional<bool> auto_pull, std::optional<bool> hidden);

// `repo_group_set_dir`: the folder new clones of a repository group go into on this device
// (absolute after "~": "目录必须是绝对路径"); null or blank forgets it.
Result<Nothing, CmdError> repo_group_set_dir(RepoServices& repos, std::string id,
                                             std::optional<std::string> dir);

// `repo_pick_folder`: the native folder dialog over the main window, titled `title` ("选择文件夹"
// when none) and starting at `start` when that is an existing folder; null when cancelled.
std::optional<std::string> repo_pick_folder(RepoServices& repos, std::optional<std::string> title,
                                            std::optional<std::string> start);

// `repo_open`: this device's clone of the repository in the tool, detached from the program;
// the quick panel is hidden first. "not_cloned" without a clone here, "missing" when its
// folder is gone, "open_failed" with the tool's text.
Result<Nothing, CmdError> repo_open(RepoServices& repos, AppHandle& app, platform::Spawner& spawner,
                                    std::string id, Target target);

}  // namespace qm::app
