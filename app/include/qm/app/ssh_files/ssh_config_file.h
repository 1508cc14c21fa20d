// app/ssh_files/ssh_config_file.h — changing one of the program's blocks in ~/.ssh/config
// safely: the user's configuration is copied once to "config.bak-quivermarsh" (never
// overwritten afterwards) before the first change, and every change goes through a temporary
// sibling with the file's own mode (0600 for a new file), flushed and renamed over it; when
// config is a symbolic link the file it leads to is the one replaced, so the link stays.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "qm/app/ssh_files/ssh_file_error.h"
#include "qm/core/result.h"
#include "qm/ssh/config_blocks.h"

namespace qm::app {

inline constexpr std::string_view kSshConfigBackup = "config.bak-quivermarsh";

// Puts the block at its place in <ssh_dir>/config, or only removes the old one when given none.
// An unchanged text writes nothing. Fails with the system's text (or kNotUtf8) and then leaves
// the configuration as it was. The folder must exist.
Result<void, SshFileError> ssh_config_block_write(const std::filesystem::path& ssh_dir,
                                                  ssh::ConfigBlock which,
                                                  const std::optional<std::string>& block);

// Whether <ssh_dir>/config can be read and holds the block's begin marker line.
bool ssh_config_has_block(const std::filesystem::path& ssh_dir, ssh::ConfigBlock which);

// Creates the folder and its missing parents, the folder itself 0700 as OpenSSH expects of
// ~/.ssh. Fails with the system's text.
Result<void, SshFileError> ssh_dir_create(const std::filesystem::path& ssh_dir);

}  // namespace qm::app
