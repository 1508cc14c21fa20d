// app/command/builtin_commands.h — the commands the dispatcher handles itself.
#pragma once

#include <string>

#include "qm/app/command/app_handle.h"
#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/core/result.h"

namespace qm::platform {
class Clipboard;
}

namespace qm::app {

// Shows and focuses the main window (hiding the quick panel); answers null, never fails.
Nothing builtin_open_main_window(AppHandle& app);
// Moves the shown web app one step forward in its history; answers null, never fails.
Nothing builtin_webapp_forward(AppHandle& app);
// Places the text on the clipboard as plain text, not cleared later; fails with "clipboard"
// and "写入剪贴板失败：" followed by the clipboard's own error text.
Result<Nothing, CmdError> builtin_copy_text(platform::Clipboard& clipboard, std::string text);

}  // namespace qm::app
