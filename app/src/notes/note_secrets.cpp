/*
 * Turns a typed or generated password into a SecretString, writes secrets as JSON text and puts
 * them on the clipboard with a clearing delay taken from the settings.
 */
#include "qm/app/notes/note_secrets.h"

#include <chrono>
#include <variant>

#include "qm/core/vault/password_generator.h"

namespace qm::app {

void write_json(core::JsonWriter& w, const SecretText& secret) {
  w.string(secret.text.view());
}

Result<SecretString, CmdError> resolve_new_password(const NewPassword& password) {
  // The password is only borrowed as const, so the typed value is cloned, not moved.
  if (const auto* manual = std::get_if<ManualPassword>(&password))
    return manual->value.clone();
  const auto& generate = std::get<GeneratePassword>(password);
  // Length and symbols are each optional: an absent length takes kGeneratedPasswordLength, and
  // absent symbols count as wanted.
  auto made = core::password_generate(generate.length.value_or(kGeneratedPasswordLength),
                                      generate.symbols.value_or(true));
  if (!made.ok())
    return CmdError{ErrorCode::kInternal, made.error().message()};
  return std::move(made).value();
}

Result<void, CmdError> copy_note_secret(AppState& state, platform::SecretClipboard& clipboard,
                                        SecretString password) {
  // Only the number of seconds leaves the settings read; the clipboard is called after it has
  // returned.
  const std::uint32_t delay =
      state.read_settings([](const Settings& s) { return s.clipboard_clear_secs; });
  auto copied = clipboard.copy_secret(std::move(password), std::chrono::seconds(delay));
  if (!copied.ok())
    return CmdError::with_detail(ErrorCode::kClipboard, "写入剪贴板失败：", copied.error().text);
  return {};
}

}  // namespace qm::app
