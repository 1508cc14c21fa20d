// ssh/private_key.h — SSH private keys: import of every accepted format, signing, the OpenSSH
// private-key text, and Ed25519 generation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/ssh/key_error.h"
#include "qm/ssh/public_key.h"

namespace qm::ssh {

namespace detail {
struct PrivateKeyAccess;
// The signature library's object for an RSA or ECDSA key, built once when the key is read.
struct SigningKey;
struct SigningKeyFree {
  void operator()(SigningKey* key) const;
};
}  // namespace detail

// Agent sign-request flags that choose the RSA signature algorithm.
inline constexpr std::uint32_t kSshAgentRsaSha2_256 = 2;
inline constexpr std::uint32_t kSshAgentRsaSha2_512 = 4;

// One private key: its public part (with the key's comment), the private fields, or the still
// encrypted private section of an OpenSSH file. An RSA or ECDSA key also keeps the signature
// library's key object made from its fields, so that signing does not rebuild it. Move-only; the
// private fields and that object are wiped when released.
class PrivateKey {
 public:
  PrivateKey(PrivateKey&&) noexcept = default;
  PrivateKey& operator=(PrivateKey&&) noexcept = default;
  PrivateKey(const PrivateKey&) = delete;
  PrivateKey& operator=(const PrivateKey&) = delete;

  const PublicKey& public_key() const { return public_; }
  KeyType type() const { return public_.type(); }
  const std::string& comment() const { return public_.comment(); }
  // True for an OpenSSH file whose private section has not been decrypted.
  bool encrypted() const { return sealed_.has_value(); }

 private:
  friend struct detail::PrivateKeyAccess;
  PrivateKey() = default;

  struct Sealed {
    std::string cipher;
    std::string kdf;
    std::vector<std::uint8_t> kdf_options;
    std::vector<std::uint8_t> section;  // encrypted private section, with its tag if any
  };

  PublicKey public_;
  SecretBytes fields_;  // the type's private fields as the OpenSSH container stores them
  std::optional<Sealed> sealed_;
  std::unique_ptr<detail::SigningKey, detail::SigningKeyFree> signing_;
};

// Reads a private key a user imports: OpenSSH (with passphrase), PKCS#8, SEC1 and PKCS#1 PEM.
// Refuses every other text, DSA, security keys, unknown types and RSA under 2048 bits with the
// fixed texts, and checks the key by signing and verifying a test text. An empty passphrase
// counts as none; a passphrase for an unencrypted key is ignored.
Result<PrivateKey, KeyError> parse_private_key(std::string_view text, std::string_view passphrase);

// Reads the unencrypted OpenSSH text kept in the vault: Invalid when it cannot be read,
// NeedPassphrase when it is still encrypted. Makes no kind check and no self-test.
Result<PrivateKey, KeyError> parse_stored_key(std::string_view text);

// Reads an OpenSSH private-key text without decrypting it (the key-folder scan).
Result<PrivateKey, KeyError> read_openssh_key(std::string_view text);

// Signs data: RSA with rsa-sha2-512 when flags hold 4, else rsa-sha2-256 when they hold 2, else
// refused (SHA-1); Ed25519 and ECDSA ignore the flags. Invalid on a library failure.
Result<SshSignature, KeyError> key_sign(const PrivateKey& key, std::span<const std::uint8_t> data,
                                        std::uint32_t flags);

// The unencrypted OpenSSH text of the key (70-column base64, "\n" line ends, comment kept).
// Invalid for a key that is still encrypted.
Result<SecretString, KeyError> private_key_to_openssh(const PrivateKey& key);

// As private_key_to_openssh, encrypted with aes256-ctr and bcrypt_pbkdf (16 rounds, new 16-byte
// salt) when the passphrase is not empty.
Result<SecretString, KeyError> export_private_key(const PrivateKey& key,
                                                  std::string_view passphrase);

// A new Ed25519 key from the operating system's random source, with the given comment.
Result<PrivateKey, KeyError> generate_ed25519(std::string comment);

}  // namespace qm::ssh
