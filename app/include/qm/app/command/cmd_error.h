// app/command/cmd_error.h — the error every command body returns, with its fixed code words.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::app {

// The one vocabulary of error codes the user interface receives. The order is fixed; the wire
// word of each is cmd_error_code_text.
enum class ErrorCode : std::uint8_t {
  kInternal,
  kBadRequest,
  kNotFound,
  kConflict,
  kLocked,
  kNotInitialized,
  kWrongCredentials,
  kWrongRecoveryCode,
  kAlreadyExists,
  kSecretKeyMissing,
  kSecretKeyFormat,
  kPasswordRequired,
  kBiometricFailed,
  kBiometricNotEnabled,
  kBiometricUnavailable,
  kCancelled,
  kUnsupported,
  kKeystore,
  kClipboard,
  kConnected,
  kNotConnected,
  kNetwork,
  kSync,
  kInvalidCredentials,
  kInviteInvalid,
  kAccountMismatch,
  kDisabled,
  kForbidden,
  kUnauthorized,
  kLastAdmin,
  kLocalWipeFailed,
  kRemoteOnlyFiles,
  kNeedPassphrase,
  kWrongPassphrase,
  kBadKey,
  kOpen,
  kOpenFailed,
  kMissing,
  kHosting,
  kNotCloned,
  kNotIgnored,
  kGitMissing,
  kVerifyRequired,
  kShortcutInvalid,
  kShortcutUnavailable,
  kWebAppInvalid,
  kWebAppLimit,
  kWebApp,
  kBusy,
  kUpToDate,
  kUpdate,
  kIo,
  kGit,
  kIntegrity,
  kNotLocal,
  kTooLarge,
};

inline constexpr std::size_t kErrorCodeCount = 56;

// The snake_case word of a code ("internal", "bad_request", ...).
std::string_view cmd_error_code_text(ErrorCode code);

// A failing command body's answer: a code for the views to branch on and a message for the user,
// either a fixed sentence or a fixed lead ending in "：" followed by a detail.
struct CmdError {
  ErrorCode code;
  std::string message;

  // The message made of a fixed lead (ending in "：") and a detail.
  static CmdError with_detail(ErrorCode code, std::string_view lead, std::string_view detail);

  friend bool operator==(const CmdError&, const CmdError&) = default;
};

// The error's JSON object {"code","message"}, "code" first, in the compact form.
std::string cmd_error_json(const CmdError& error);

}  // namespace qm::app
