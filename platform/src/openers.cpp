/*
 * Opens a folder in a terminal, an editor or the file manager, and a link through the desktop, by
 * handing argument lists to a Spawner. Folder and link are checked before anything is spawned, so
 * a refused input starts no process. Terminal and editor walk a candidate list and stop at the
 * first that starts, while the file manager and links use a single gio open. Failures come back as
 * an OpenError, whose message joins a prefix for the subject with a cause.
 */
#include "qm/platform/openers.h"

#include <algorithm>
#include <array>
#include <system_error>

#include "qm/core/util/text.h"

namespace qm::platform {
namespace {

constexpr std::string_view kNotAFolder = "不是已存在的文件夹的绝对路径";
constexpr std::string_view kLinkRefused = "只能打开 http、https、mailto 和 tel 链接";

// Debian's chosen terminal first, then the one terminal every X desktop can fall back on.
constexpr std::array<std::string_view, 2> kTerminals = {"x-terminal-emulator", "xterm"};
// The editor on PATH first, then where its packages put it when PATH lacks it (a login
// session started without the user's shell profile).
constexpr std::array<std::string_view, 3> kEditors = {"code", "/usr/share/code/bin/code",
                                                      "/snap/bin/code"};

// The error_code overload turns a failed lookup into false instead of an exception. A relative
// path is refused without touching the disk.
bool is_existing_absolute_folder(const std::filesystem::path& folder) {
  std::error_code ec;
  return folder.is_absolute() && std::filesystem::is_directory(folder, ec);
}

bool is_regular_file(std::string_view path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

Result<void, OpenError> open_terminal(Spawner& spawner, const std::filesystem::path& folder) {
  // Each failed candidate overwrites this, so the caller learns why the last one failed: if the
  // first is not permitted and xterm is missing, the result is kNotFound.
  SpawnError last_error = SpawnError::kNotFound;
  for (const std::string_view terminal : kTerminals) {
    // The folder travels in the request's second field, not in argv; the editor gets it the other
    // way round.
    auto started = spawner.spawn_detached({{std::string(terminal)}, folder});
    if (started.ok())
      return {};
    last_error = started.error();
  }
  return OpenError::not_started(OpenTool::kTerminal, last_error);
}

Result<void, OpenError> open_editor(Spawner& spawner, const std::filesystem::path& folder) {
  // A skipped candidate leaves this alone, so if "code" fails and neither path exists, the caller
  // sees the error from "code".
  SpawnError last_error = SpawnError::kNotFound;
  for (const std::string_view editor : kEditors) {
    // Candidates given by path are tried only when they are there; "code" is searched on PATH.
    if (editor.front() == '/' && !is_regular_file(editor))
      continue;
    auto started = spawner.spawn_detached({{std::string(editor), folder.string()}, std::nullopt});
    if (started.ok())
      return {};
    last_error = started.error();
  }
  return OpenError::not_started(OpenTool::kVsCode, last_error);
}

Result<void, OpenError> open_file_manager(Spawner& spawner, const std::filesystem::path& folder) {
  auto started = spawner.spawn_detached({{"gio", "open", folder.string()}, std::nullopt});
  if (!started.ok())
    return OpenError::not_started(OpenTool::kExplorer, started.error());
  return {};
}

}  // namespace

OpenError::Subject OpenError::subject_of(OpenTool tool) {
  switch (tool) {
    case OpenTool::kTerminal:
      return Subject::kTerminal;
    case OpenTool::kVsCode:
      return Subject::kVsCode;
    case OpenTool::kExplorer:
      return Subject::kExplorer;
  }
  return Subject::kExplorer;
}

std::string OpenError::message() const {
  std::string_view prefix;
  switch (subject_) {
    case Subject::kVsCode:
      // The editor has this one text whatever the kind or spawn error; the cause is dropped.
      return "没有找到 VS Code";
    case Subject::kTerminal:
      prefix = "无法打开命令行：";
      break;
    case Subject::kExplorer:
      prefix = "无法打开文件管理器：";
      break;
    case Subject::kBrowser:
      prefix = "无法打开浏览器：";
      break;
  }
  // The spawn error is the default cause; the two refusals made before spawning replace it.
  std::string_view cause = spawn_error_text(spawn_);
  if (kind_ == Kind::kNotAFolder)
    cause = kNotAFolder;
  else if (kind_ == Kind::kLinkRefused)
    cause = kLinkRefused;
  return std::string(prefix) + std::string(cause);
}

Result<void, OpenError> open_path_in_tool(Spawner& spawner, OpenTool tool,
                                          const std::filesystem::path& folder) {
  if (!is_existing_absolute_folder(folder))
    return OpenError::not_a_folder(tool);
  switch (tool) {
    case OpenTool::kTerminal:
      return open_terminal(spawner, folder);
    case OpenTool::kVsCode:
      return open_editor(spawner, folder);
    case OpenTool::kExplorer:
      return open_file_manager(spawner, folder);
  }
  return OpenError::not_a_folder(tool);
}

bool is_openable_link(std::string_view link) {
  const auto colon = link.find(':');
  if (colon == std::string_view::npos || colon == 0)
    return false;
  // Control characters and blanks never belong in a link; they could split it in a handler.
  if (std::any_of(link.begin(), link.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; }))
    return false;
  const std::string scheme = ascii_lower(link.substr(0, colon));
  const std::string_view rest = link.substr(colon + 1);
  if (scheme == "http" || scheme == "https")
    return rest.size() > 2 && rest.substr(0, 2) == "//";
  if (scheme == "mailto" || scheme == "tel")
    return !rest.empty();
  return false;
}

Result<void, OpenError> open_link(Spawner& spawner, std::string_view link) {
  if (!is_openable_link(link))
    return OpenError::link_refused();
  auto started = spawner.spawn_detached({{"gio", "open", std::string(link)}, std::nullopt});
  if (!started.ok())
    return OpenError::link_not_started(started.error());
  return {};
}

}  // namespace qm::platform
