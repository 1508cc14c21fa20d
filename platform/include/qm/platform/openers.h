// platform/openers.h — opening a folder in the file manager, an editor or a terminal, and a
// link in the user's default handler.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/platform/spawner.h"

namespace qm::platform {

// The tools a folder opens in: the default terminal, Visual Studio Code, the file manager.
enum class OpenTool : std::uint8_t { kTerminal, kVsCode, kExplorer };

// Opens an absolute, existing folder in the tool. The folder reaches the tool unchanged as one
// argument (the editor, the file manager) or as the working directory (the terminal); no shell
// ever sees it. Fails with the tool's text: "无法打开命令行：", "没有找到 VS Code" or
// "无法打开文件管理器：", each with the cause where it has one.
Result<void, std::string> open_path_in_tool(Spawner& spawner, OpenTool tool,
                                            const std::filesystem::path& folder);

// Opens a web address, an e-mail address or a telephone number (schemes http, https, mailto,
// tel only) in the user's default handler. Anything else, a local path or file: address
// included, is refused with "无法打开浏览器：" and the reason.
Result<void, std::string> open_link(Spawner& spawner, std::string_view link);

// Whether the text is a link open_link accepts.
bool is_openable_link(std::string_view link);

}  // namespace qm::platform
