#include "qm/app/files/import_error.h"

#include "qm/app/files/file_errors.h"

namespace qm::app {

ImportError ImportError::sealing(const core::FileError& error, bool reading) {
  if (reading && error.kind() == core::FileError::Kind::kIo)
    return unreadable(error.io_text());
  return store(cmd_error_from_file(error).message);
}

std::string ImportError::text() const {
  switch (kind_) {
    case Kind::kUnreadable:
      return "无法读取：" + detail_;
    case Kind::kNotAFile:
      return "不是文件";
    case Kind::kTooLarge:
      return "超过 200 MB 上限";
    case Kind::kStore:
      break;
  }
  return detail_;
}

}  // namespace qm::app
