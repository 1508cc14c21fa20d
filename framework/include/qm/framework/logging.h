// framework/logging.h — the program's log: standard output and a file in the log folder, level
// Info, one target per module ("quivermarsh_lib", "quivermarsh_lib::<module>"). Never pass a
// secret to these functions.
#pragma once

#include <filesystem>
#include <string_view>

namespace qm::framework {

// Opens the log file "quivermarsh.log" in the folder (created 0700 when missing). Without a
// call, records go to standard output only. Returns false when the file cannot be opened.
bool init_logging(const std::filesystem::path& log_dir);

void log_info(std::string_view target, std::string_view message);
void log_warn(std::string_view target, std::string_view message);
void log_error(std::string_view target, std::string_view message);

}  // namespace qm::framework
