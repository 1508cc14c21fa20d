// app/command/path_args.h — path texts from the user interface made into paths. A JSON string
// may hold U+0000, which every system call would take as the end of the path: the path checked
// would not be the path used, so such a text is refused before anything looks at it. The
// interface hands only absolute paths; a relative one would be taken against the program's own
// working folder, which is nobody's choice, so it is refused too.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"

namespace qm::app {

inline constexpr std::string_view kPathHasNulMessage = "路径不能包含空字符";
inline constexpr std::string_view kPathNotAbsoluteLead = "路径必须是绝对路径：";

// The path of the text; bad_request kPathHasNulMessage when the text holds a NUL byte, and
// kPathNotAbsoluteLead followed by the text (cut when long) when it is not an absolute path.
Result<std::filesystem::path, CmdError> path_arg(std::string_view text);

// As path_arg for an optional text; none stays none.
Result<std::optional<std::filesystem::path>, CmdError> opt_path_arg(
    const std::optional<std::string>& text);

// As path_arg for every text of a list, in order; the first text refused fails the list.
Result<std::vector<std::filesystem::path>, CmdError> path_list_arg(
    const std::vector<std::string>& texts);

}  // namespace qm::app
