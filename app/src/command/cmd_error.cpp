/*
 * Builds command errors and turns them into the JSON object with "code" and "message" that is sent
 * as the answer. The code's text comes from a table indexed by the enumerator's value, so the
 * table and ErrorCode have to change together.
 */
#include "qm/app/command/cmd_error.h"

#include <array>

#include "qm/core/json/json_fields.h"
#include "qm/core/util/utf8.h"

namespace qm::app {
namespace {

// The order must follow ErrorCode exactly. Too many texts fail to compile, but a missing one
// leaves an empty text at the end and shifts those after the gap.
constexpr std::array<std::string_view, kErrorCodeCount> kCodeTexts = {
    "internal",
    "bad_request",
    "not_found",
    "conflict",
    "locked",
    "not_initialized",
    "wrong_credentials",
    "wrong_recovery_code",
    "already_exists",
    "secret_key_missing",
    "secret_key_format",
    "password_required",
    "biometric_failed",
    "biometric_not_enabled",
    "biometric_unavailable",
    "cancelled",
    "unsupported",
    "keystore",
    "clipboard",
    "connected",
    "not_connected",
    "network",
    "sync",
    "invalid_credentials",
    "invite_invalid",
    "account_mismatch",
    "disabled",
    "forbidden",
    "unauthorized",
    "last_admin",
    "local_wipe_failed",
    "remote_only_files",
    "need_passphrase",
    "wrong_passphrase",
    "bad_key",
    "open",
    "open_failed",
    "missing",
    "hosting",
    "not_cloned",
    "not_ignored",
    "git_missing",
    "verify_required",
    "shortcut_invalid",
    "shortcut_unavailable",
    "webapp_invalid",
    "webapp_limit",
    "webapp",
    "busy",
    "up_to_date",
    "update",
    "io",
    "git",
    "integrity",
    "not_local",
    "too_large",
};
// Ties the count to the last enumerator: one added after kTooLarge has to be named here. It does
// not check the order of the texts.
static_assert(static_cast<std::size_t>(ErrorCode::kTooLarge) + 1 == kErrorCodeCount);

}  // namespace

std::string_view cmd_error_code_text(ErrorCode code) {
  // There is no bounds check, so the code must be a declared enumerator.
  return kCodeTexts[static_cast<std::size_t>(code)];
}

CmdError CmdError::with_detail(ErrorCode code, std::string_view lead, std::string_view detail) {
  std::string message;
  message.reserve(lead.size() + detail.size());
  message.append(lead).append(detail);
  return {code, std::move(message)};
}

std::string cmd_error_json(const CmdError& error) {
  core::JsonWriter w;
  w.begin_object();
  core::json_field_string(w, "code", cmd_error_code_text(error.code));
  core::json_field_string(w, "message", lossy_utf8(error.message));  // paths may not be UTF-8
  w.end_object();
  return w.take();
}

}  // namespace qm::app
