// app/notes/note_secrets.h — the passwords of password-list entries on their way in (typed or
// generated) and out (revealed as a result, copied to the clipboard with clearing).
#pragma once

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/argument_records.h"
#include "qm/app/state/app_state.h"
#include "qm/core/json/json_writer.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/platform/secret_clipboard.h"

namespace qm::app {

inline constexpr std::uint64_t kGeneratedPasswordLength = 20;

// A password revealed to the user interface, written as a JSON string; wiped when released.
struct SecretText {
  static constexpr bool kHoldsSecret = true;
  SecretString text;
};
void write_json(core::JsonWriter& w, const SecretText& secret);

// The password a NewPassword asks for: a manual value unchanged (empty means no password), or a
// generated one of the given length (default 20, kept to 8..128 by the generator) with symbols
// unless they are switched off. A generator failure is "internal" with the generator's text.
Result<SecretString, CmdError> resolve_new_password(const NewPassword& password);

// Puts the password on the clipboard as a secret, cleared after the settings'
// clipboard_clear_secs. Takes the settings mutex only, never the vault mutex. A clipboard failure
// is "clipboard" "写入剪贴板失败：" with the clipboard's text.
Result<void, CmdError> copy_note_secret(AppState& state, platform::SecretClipboard& clipboard,
                                        SecretString password);

}  // namespace qm::app
