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

// Why a folder or a link did not open. Nothing was started.
class OpenError {
 public:
  enum class Kind : std::uint8_t {
    kNotAFolder,   // the path is not an absolute path of an existing folder
    kLinkRefused,  // the link is not an http, https, mailto or tel link
    kNotStarted,   // no candidate program of the tool started; the message says why
  };

  static OpenError not_a_folder(OpenTool tool) { return {subject_of(tool), Kind::kNotAFolder}; }
  static OpenError not_started(OpenTool tool, SpawnError why) {
    return {subject_of(tool), Kind::kNotStarted, why};
  }
  static OpenError link_refused() { return {Subject::kBrowser, Kind::kLinkRefused}; }
  static OpenError link_not_started(SpawnError why) {
    return {Subject::kBrowser, Kind::kNotStarted, why};
  }

  Kind kind() const { return kind_; }
  // The fixed text for the user: "无法打开命令行：", "无法打开文件管理器：" or "无法打开浏览器："
  // with the cause's text, and "没有找到 VS Code" for every failure of the editor.
  std::string message() const;

  friend bool operator==(const OpenError&, const OpenError&) = default;

 private:
  enum class Subject : std::uint8_t { kTerminal, kVsCode, kExplorer, kBrowser };
  static Subject subject_of(OpenTool tool);

  OpenError(Subject subject, Kind kind, SpawnError spawn = SpawnError::kNoProgram)
      : subject_(subject), kind_(kind), spawn_(spawn) {}

  Subject subject_;
  Kind kind_;
  SpawnError spawn_;  // the cause of kNotStarted, for the message; kNoProgram for the other kinds
};

// Opens an absolute, existing folder in the tool. The folder reaches the tool unchanged as one
// argument (the editor, the file manager) or as the working directory (the terminal); no shell
// ever sees it. The terminal and the editor try their candidates in turn.
Result<void, OpenError> open_path_in_tool(Spawner& spawner, OpenTool tool,
                                          const std::filesystem::path& folder);

// Opens a web address, an e-mail address or a telephone number (schemes http, https, mailto,
// tel only) in the user's default handler. Anything else, a local path or file: address
// included, is refused with kLinkRefused and nothing is started.
Result<void, OpenError> open_link(Spawner& spawner, std::string_view link);

// Whether the text is a link open_link accepts.
bool is_openable_link(std::string_view link);

}  // namespace qm::platform
