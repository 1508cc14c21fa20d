// app/files/save_copy_command.h — saving a copy that a page made (a watermarked image) as a
// new file outside the vault. The vault is not touched and no event is sent.
#pragma once

#include <optional>
#include <string>

#include "qm/app/command/call.h"
#include "qm/app/command/cmd_error.h"
#include "qm/core/result.h"
#include "qm/framework/dialogs.h"

namespace qm::app {

inline constexpr std::string_view kSaveCopyTitle = "保存加水印的副本";

// `file_save_copy`: reads the raw request (a JSON payload fails with bad_request "缺少图片内容"
// before any dialog), asks where to save with the request's suggested name, and writes the bytes
// there, an empty body as an empty file. Answers the path written, or none when the dialog was
// cancelled. The file is replaced in one step: a failed write (io "读写文件失败：" and the
// system's text) leaves what was at the path before.
Result<std::optional<std::string>, CmdError> file_save_copy(framework::Dialogs& dialogs,
                                                            const Call& call);

}  // namespace qm::app
