// app/state/secret_key_source.h — where the vault commands get the Secret Key: typed by the
// user, or kept for the account in the credential store.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/platform/keystore.h"

namespace qm::app {

class AppState;

// A typed text that is not blank (white space trimmed) is read as a Secret Key; failing that:
// secret_key_format "Secret Key 格式不正确", and the store is not asked. Otherwise the account's
// "secret-key" entry is read from the store: none gives secret_key_missing
// "本机没有保存 Secret Key，请输入恢复包上的 Secret Key"; a stored value that is not UTF-8 or does
// not read gives secret_key_format "本机保存的 Secret Key 损坏"; a store failure gives
// cmd_error_from_keystore. The loaded bytes are wiped on every path; the store is never written.
// Blocks on the store: call it from a worker thread.
Result<core::SecretKey, CmdError> keystore_load_secret_key(platform::Keystore& keystore,
                                                           std::string_view account_id,
                                                           std::optional<std::string_view> typed);

// The open vault's account and its Secret Key.
struct VaultSecretKey {
  std::string account_id;
  core::SecretKey key;
};

// The account id of the vault (not_initialized with none) and its Secret Key as
// keystore_load_secret_key finds it from the typed text (none: the stored one). Blocks on the
// store: call it from a worker thread.
Result<VaultSecretKey, CmdError> vault_secret_key(AppState& state, platform::Keystore& keystore,
                                                  const std::optional<SecretString>& typed);

// True when the typed text holds anything but white space.
bool secret_key_typed(std::optional<std::string_view> typed);

}  // namespace qm::app
