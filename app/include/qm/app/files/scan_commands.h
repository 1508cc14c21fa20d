// app/files/scan_commands.h — choosing files to import and seeing what they would bring in:
// the native open dialog, and the expansion of picked paths into candidate files. Neither
// needs a vault nor changes anything on the disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/file_records.h"
#include "qm/core/result.h"
#include "qm/framework/dialogs.h"

namespace qm::app {

// The most files one scan lists, over all its paths.
inline constexpr std::size_t kScanLimit = 2000;

// `file_pick`: the open dialog of the main window for several files (`folder` false) or
// folders, without filters or start folder; the chosen paths in the dialog's order, empty when
// cancelled. A choice whose path has no UTF-8 text is left out.
std::vector<std::string> file_pick(framework::Dialogs& dialogs, bool folder);

// Adds the regular files under `path` to `out`, depth first: links are never followed or
// listed, entries beginning with "." are skipped inside folders (not when given), each folder's
// entries go in byte order of their names, and nothing is added once `out` holds 2000 paths.
// Paths that cannot be read are skipped silently.
void scan_walk(const std::filesystem::path& path, std::vector<std::filesystem::path>& out);

// `file_scan`: every path walked in the given order, each listed file described by its size,
// sniffed type, kind, default category and whether it is over the import limit. Files that
// cannot be read, and paths without a UTF-8 text, are left out; fails only with bad_request for
// a path that is not absolute (or holds NUL), before anything is read.
Result<std::vector<ScannedFile>, CmdError> file_scan(std::vector<std::string> paths);

}  // namespace qm::app
