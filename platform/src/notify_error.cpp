/*
 * Maps a notification error code to fixed text; the log form appends the cause in full-width
 * brackets when there is one.
 */
#include "qm/platform/notifier.h"

namespace qm::platform {

std::string_view NotifyError::text() const {
  switch (code) {
    case NotifyErrorCode::kNoService:
      return "无法连接系统通知服务";
    case NotifyErrorCode::kNotShown:
      return "通知没有发出";
  }
  return "通知没有发出";
}

std::string NotifyError::log_text() const {
  if (cause.empty())
    return std::string(text());
  return std::string(text()) + "（" + cause + "）";
}

}  // namespace qm::platform
