/*
 * Maps errors of the vault core, the system key store and the biometric check to the one error
 * type that commands return. The two code_of overloads pick the code from the error's kind, and
 * the error's own message travels along.
 */
#include "qm/app/state/vault_errors.h"

namespace qm::app {
namespace {

ErrorCode code_of(core::VaultError::Kind kind) {
  using Kind = core::VaultError::Kind;
  switch (kind) {
    case Kind::kLocked:
      return ErrorCode::kLocked;
    case Kind::kBadCredentials:
      return ErrorCode::kWrongCredentials;
    case Kind::kBadRecoveryCode:
      return ErrorCode::kWrongRecoveryCode;
    case Kind::kItemNotFound:
      return ErrorCode::kNotFound;
    case Kind::kAlreadyExists:
      return ErrorCode::kAlreadyExists;
    case Kind::kNotCreated:
      return ErrorCode::kNotInitialized;
    // These four kinds share kInternal, so only the message tells them apart. With no default
    // label, compilers that warn about unhandled enumerators can point out a new kind.
    case Kind::kCorrupt:
    case Kind::kCrypto:
    case Kind::kDatabase:
    case Kind::kIo:
      break;
  }
  return ErrorCode::kInternal;
}

ErrorCode code_of(platform::HelloError::Kind kind) {
  switch (kind) {
    case platform::HelloError::Kind::kUnsupported:
      return ErrorCode::kUnsupported;
    case platform::HelloError::Kind::kCancelled:
      return ErrorCode::kCancelled;
    case platform::HelloError::Kind::kFailed:
      break;
  }
  return ErrorCode::kBiometricFailed;
}

}  // namespace

CmdError cmd_error_from_core(const core::VaultError& error) {
  return {code_of(error.kind()), error.message()};
}

// The kind of failure is not looked at: the code is the same each time, and the detail carries the
// difference.
CmdError cmd_error_from_keystore(const platform::SecretStoreError& error) {
  return CmdError::with_detail(ErrorCode::kKeystore, "系统密钥库错误：", error.message());
}

CmdError cmd_error_from_biometric(const platform::HelloError& error) {
  return {code_of(error.kind()), error.message()};
}

}  // namespace qm::app
