// app/ssh/ssh_dir.h — the user's .ssh folder, where OpenSSH itself looks for it.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"

namespace qm::app {

// Names the user's home folder; none when it cannot be determined.
using HomeSource = std::function<std::optional<std::filesystem::path>()>;

// The home folder of this user in the password database (OpenSSH ignores $HOME), else $HOME
// when that is absolute.
std::optional<std::filesystem::path> account_home();

// The home folder joined with ".ssh", neither created nor checked; "io" "找不到用户目录" when
// the home folder is unknown.
Result<std::filesystem::path, CmdError> ssh_dir(const HomeSource& home);

}  // namespace qm::app
