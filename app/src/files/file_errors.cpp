/*
 * Turns a file error into the error a command returns, with vault and sync errors passed on to
 * their own converters.
 */
#include "qm/app/files/file_errors.h"

#include "qm/app/state/vault_errors.h"
#include "qm/app/sync/sync_account_server.h"

namespace qm::app {

CmdError cmd_error_from_file(const core::FileError& error) {
  using Kind = core::FileError::Kind;
  switch (error.kind()) {
    case Kind::kTooLarge:
      return {ErrorCode::kTooLarge, error.message()};
    case Kind::kNotLocal:
      return {ErrorCode::kNotLocal, "文件内容不在本机，连接同步服务后才能下载"};
    // Both kinds mean the content cannot be used, so callers see one code for them.
    case Kind::kIntegrity:
    case Kind::kCrypto:
      return {ErrorCode::kIntegrity, "文件内容校验失败，可能已损坏"};
    case Kind::kCancelled:
      return {ErrorCode::kCancelled, error.message()};
    case Kind::kIo:
    case Kind::kNotReplaceable:
      return {ErrorCode::kIo, error.message()};
    case Kind::kVault:
      return cmd_error_from_core(error.vault());
    case Kind::kSync:
      return sync_command_error(error.sync());
  }
  // Takes any value without a case; leaving out a default lets compilers warn about a forgotten
  // kind.
  return {ErrorCode::kInternal, error.message()};
}

}  // namespace qm::app
