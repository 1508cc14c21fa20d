/*
 * Sorts import failures into those of reading the source file and those of storing it, and gives
 * the text shown for each. The cause is a variant whose alternative depends on the kind, so both
 * text methods must match the way the error was built.
 */
#include "qm/app/files/import_error.h"

#include <cstring>

#include "qm/app/files/file_errors.h"
#include "qm/app/state/vault_errors.h"

namespace qm::app {

ImportError ImportError::sealing(const core::FileError& error, bool reading) {
  if (reading && error.kind() == core::FileError::Kind::kIo)
    return unreadable(error.os_errno());
  return store(error);
}

std::string ImportError::text() const {
  switch (kind_) {
    case Kind::kUnreadable:
      // Leaves the switch for the errno text below; the other kinds return earlier, so the cause
      // is an int there.
      break;
    case Kind::kNotAFile:
      return "不是文件";
    case Kind::kTooLarge:
      return "超过 200 MB 上限";
    case Kind::kStore:
      return store_text();
  }
  return std::string("无法读取：") + std::strerror(std::get<int>(cause_));
}

std::string ImportError::store_text() const {
  if (const auto* file = std::get_if<core::FileError>(&cause_))
    return cmd_error_from_file(*file).message;
  if (const auto* vault = std::get_if<core::VaultError>(&cause_))
    return cmd_error_from_core(*vault).message;
  if (const auto* crypto = std::get_if<core::CryptoError>(&cause_))
    return crypto->message();
  return {};
}

}  // namespace qm::app
