// app/notes/link_commands.h — opening links from notes in the user's browser or mail program:
// web and mail links only, refused before any program is started otherwise. Neither command
// touches the vault.
#pragma once

#include <string>
#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/result_writer.h"
#include "qm/core/result.h"
#include "qm/platform/spawner.h"

namespace qm::app {

inline constexpr std::string_view kOnlyWebAndMailLinks = "只能打开网页和邮件链接";

// Opens the trimmed text when it is an http, https or mailto link (scheme in any letter case,
// something after it) without white space, control characters or ill-formed UTF-8 anywhere, and,
// for mailto, without an "attach" or "attachment" parameter (a note must not be able to attach
// local files to a mail draft). Refused: "bad_request" "只能打开网页和邮件链接"; a handler that
// cannot be started: "open" with the opener's "无法打开浏览器：" text.
Result<void, CmdError> open_web_link(platform::Spawner& spawner, std::string_view text);

// An entry's address: used as it is when it holds "://" or begins with "mailto:" (any case),
// else with "http://" in front; then opened as by open_web_link.
Result<void, CmdError> open_entry_url(platform::Spawner& spawner, std::string_view text);

Result<Nothing, CmdError> note_open_link(platform::Spawner& spawner, std::string url);
Result<Nothing, CmdError> note_open_entry_url(platform::Spawner& spawner, std::string url);

}  // namespace qm::app
