// ssh/config_blocks.h — the program's two managed blocks at the top of the SSH client
// configuration (~/.ssh/config): the IdentityAgent block that points ssh at the agent's socket,
// and the IdentityFile block of the key-file mode. Each sits between its own marker lines; the
// agent block comes first and the key-file block directly below it, and every other line of
// the file is kept byte for byte.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"

namespace qm::ssh {

enum class ConfigBlock : std::uint8_t { kAgent, kKeyFiles };

// The begin and end marker lines of a block, without their line end.
std::string_view config_block_begin(ConfigBlock which);
std::string_view config_block_end(ConfigBlock which);

// "<begin>\nHost *\n  IdentityAgent \"<socket>\"\n<end>\n"; none when the path holds a double
// quote, CR or LF, which the quoted value cannot carry.
std::optional<std::string> agent_config_block(const std::filesystem::path& socket);
// "<begin>\nHost *\n", one `  IdentityFile "<path>"` line per path, then "<end>\n". The paths
// must hold no double quote, CR or LF (see config_path_quotable).
std::string key_files_config_block(const std::vector<std::filesystem::path>& identity_files);
// Whether the path can stand inside a double-quoted configuration value.
bool config_path_quotable(const std::filesystem::path& path);

// The configuration text with the block replaced: the block's old lines (begin marker to end
// marker, each recognised with trailing white space removed, plus one white-space-only line
// after the end) dropped, then the new block followed by one empty line put in its place: the
// agent block at the very top, the key-file block directly below the agent block when that is
// present, else at the top. Without a new block the old one is only removed. A begin marker
// without an end marker after it is no block.
std::string config_with_block(std::string_view text, ConfigBlock which,
                              const std::optional<std::string>& block);

// Whether a line of the text, without its line end and trailing white space, is the block's
// begin marker.
bool config_has_block(std::string_view text, ConfigBlock which);

}  // namespace qm::ssh
