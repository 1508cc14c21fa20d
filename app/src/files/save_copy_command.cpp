#include "qm/app/files/save_copy_command.h"

#include <filesystem>
#include <system_error>

#include "qm/app/command/raw_request.h"
#include "qm/app/files/save_dialog.h"
#include "qm/core/util/replace_target.h"
#include "qm/platform/atomic_file.h"

namespace qm::app {
namespace {

namespace fs = std::filesystem;

// Only the user reads a copy by default: the images saved here are copies of documents.
constexpr mode_t kCopyMode = 0600;

}  // namespace

Result<std::optional<std::string>, CmdError> file_save_copy(framework::Dialogs& dialogs,
                                                            const Call& call) {
  QM_TRY_ASSIGN(const SaveCopyRequest request, read_save_copy_request(call));
  const std::optional<fs::path> target =
      dialogs.save_file(file_save_dialog_request(std::string(kSaveCopyTitle), request.name));
  if (!target)
    return std::optional<std::string>();
  // The rename below would take the place of a device, FIFO or socket the user pointed at.
  if (auto replaceable = check_replace_target(*target); !replaceable.ok())
    return CmdError{ErrorCode::kIo, "读写文件失败：" + replaceable.error().text()};
  if (auto written = platform::write_file_atomically(*target, request.bytes, kCopyMode);
      !written.ok()) {
    // The half-written sibling is ours; the target itself was never touched.
    fs::path temp = *target;
    temp += ".tmp";
    std::error_code ignored;
    fs::remove(temp, ignored);
    return CmdError{ErrorCode::kIo, "读写文件失败：" + written.error().text()};
  }
  return std::optional(target->string());
}

}  // namespace qm::app
