/*
 * Finds the Secret Key for the vault's account, from what the user typed or else from the
 * keystore. Typed text wins, and a malformed typed key is an error rather than a reason to fall
 * back to the stored one. Malformed typed and stored keys share an error code but differ in
 * message.
 */
#include "qm/app/state/secret_key_source.h"

#include "qm/app/state/vault_errors.h"
#include "qm/app/state/vault_reads.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"

namespace qm::app {

// White space alone counts as nothing typed, so "  " leads to the keystore.
bool secret_key_typed(std::optional<std::string_view> typed) {
  return typed && !trim_white_space(*typed).empty();
}

Result<core::SecretKey, CmdError> keystore_load_secret_key(platform::Keystore& keystore,
                                                           std::string_view account_id,
                                                           std::optional<std::string_view> typed) {
  if (secret_key_typed(typed)) {
    auto key = core::secret_key_from_text(*typed);
    if (!key.ok())
      return CmdError{ErrorCode::kSecretKeyFormat, "Secret Key 格式不正确"};
    return std::move(key).value();
  }
  QM_TRY_ASSIGN_AS(std::optional<SecretBytes> loaded,
                   keystore.load(account_id, platform::keystore_entries::kSecretKey),
                   cmd_error_from_keystore);
  if (!loaded)
    return CmdError{ErrorCode::kSecretKeyMissing,
                    "本机没有保存 Secret Key，请输入恢复包上的 Secret Key"};
  // The SecretBytes wipes the stored text when it goes out of scope, whichever way this ends.
  const SecretBytes stored = std::move(*loaded);
  // A view into stored, which has to stay alive until the key is parsed.
  const std::string_view text = stored.as_text();
  // Bytes that are not UTF-8 never reach the parser; they become the same kInvalidSecretKey error
  // and so end as a damaged stored key.
  auto key =
      is_valid_utf8(text)
          ? core::secret_key_from_text(text)
          : Result<core::SecretKey, core::CryptoError>(core::CryptoError::Kind::kInvalidSecretKey);
  if (!key.ok())
    return CmdError{ErrorCode::kSecretKeyFormat, "本机保存的 Secret Key 损坏"};
  return std::move(key).value();
}

Result<VaultSecretKey, CmdError> vault_secret_key(AppState& state, platform::Keystore& keystore,
                                                  const std::optional<SecretString>& typed) {
  QM_TRY_ASSIGN(std::string account_id, with_vault_account_id(state));
  // Views the buffer inside typed without copying the secret; it stays empty when nothing was
  // passed.
  std::optional<std::string_view> text;
  if (typed)
    text = typed->view();
  QM_TRY_ASSIGN(core::SecretKey key, keystore_load_secret_key(keystore, account_id, text));
  return VaultSecretKey{std::move(account_id), std::move(key)};
}

}  // namespace qm::app
