// ssh/src/key/openssh_format.h — the "openssh-key-v1" private-key container: armour, layout,
// the private section per key type, its ciphers and bcrypt_pbkdf.
#pragma once

#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/ssh/private_key.h"

namespace qm::ssh::detail {

// Reads an armoured OpenSSH private key (the whole text, nothing around the armour). An
// unencrypted key comes back with its fields and comment, an encrypted one sealed. Fails as
// Invalid with an English reason.
Result<PrivateKey, KeyError> read_openssh(std::string_view text);

// Decrypts a sealed key with the passphrase: WrongPassphrase when the check integers or the
// authentication tag do not match or the section does not decode, Invalid for an unknown
// cipher or KDF. The key is unchanged on failure.
Result<void, KeyError> unseal_openssh(PrivateKey& key, std::string_view passphrase);

// The armoured text of an unencrypted key, encrypted with aes256-ctr/bcrypt when passphrase is
// not empty. Invalid for a sealed key or when the random source fails.
Result<SecretString, KeyError> write_openssh(const PrivateKey& key, std::string_view passphrase);

// Decodes strict base64 into a wiped buffer; nullopt when the text is not base64.
std::optional<SecretBytes> decode_base64_secret(std::string_view text);

}  // namespace qm::ssh::detail
