#include "qm/app/ssh_files/ssh_file_error.h"

#include "qm/app/ssh_files/key_files_manifest.h"

namespace qm::app {

std::string SshFileError::text() const {
  switch (kind_) {
    case Kind::kNotUtf8:
      return "不是 UTF-8 文本";
    case Kind::kBackupFailed:
      return "备份 " + path_.string() + " 失败，没有写入：" + detail_;
    case Kind::kManifestNotSaved:
      return "保存 " + std::string(kKeyFilesManifest) + " 失败：" + detail_;
    case Kind::kSystem:
    case Kind::kUnreadable:
      break;
  }
  return detail_;
}

}  // namespace qm::app
