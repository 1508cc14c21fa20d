// app/files/file_open_info.h — the facts of a file item that the reading commands decide on,
// and the guard that keeps a sensitive file's content closed until a fresh identity check.
#pragma once

#include <string>
#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/app/files/file_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/core/result.h"
#include "qm/media/file_kind.h"

namespace qm::app {

inline constexpr std::string_view kDefaultFileName = "文件";
inline constexpr std::string_view kVerifyRequiredText = "这是高敏感文件，打开前需要验证身份";

struct FileOpenInfo {
  std::string filename;  // "文件" when the body has no text there
  media::FileKind kind = media::FileKind::kOther;
  bool sensitive = false;  // only the JSON value true counts
  bool has_thumb = false;
  bool has_preview = false;
};

// One lookup of the item under the vault mutex: not_initialized, locked, not_found (also for an
// item of another type). A file in the trash is served like any other.
Result<FileOpenInfo, CmdError> file_open_info(AppState& state, std::string_view item_id);

// verify_required unless the file is not sensitive or the identity check is still open.
Result<void, CmdError> file_sensitive_guard(const FileHub& hub, const FileOpenInfo& info);

}  // namespace qm::app
