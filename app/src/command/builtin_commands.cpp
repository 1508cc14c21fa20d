/*
 * Built-in commands for the shell and the clipboard. The two window commands report no failure;
 * copying text turns a clipboard error into a kClipboard error that carries the platform's text
 * after a fixed lead.
 */
#include "qm/app/command/builtin_commands.h"

#include "qm/platform/clipboard.h"

namespace qm::app {

Nothing builtin_open_main_window(AppHandle& app) {
  app.shell().show_main_window();
  return {};
}

Nothing builtin_webapp_forward(AppHandle& app) {
  app.shell().webapp_forward();
  return {};
}

Result<Nothing, CmdError> builtin_copy_text(platform::Clipboard& clipboard, std::string text) {
  auto written = clipboard.write_text(text, platform::ClipboardContent::kPlain);
  if (!written.ok())
    return CmdError::with_detail(ErrorCode::kClipboard, "写入剪贴板失败：", written.error().text);
  return Nothing{};
}

}  // namespace qm::app
