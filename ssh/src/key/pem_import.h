// ssh/src/key/pem_import.h — PEM private keys: PKCS#8, SEC1 and PKCS#1 through OpenSSL, and EC
// keys with explicit curve parameters through our own DER walk.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/ssh/private_key.h"

namespace qm::ssh::detail {

struct PemBlock {
  std::string label;
  SecretBytes der;
};

// The text after the first "-----BEGIN " up to the next "-----"; nullopt when either is missing.
std::optional<std::string> pem_label(std::string_view text);

// Reads the whole text as exactly one PEM block (BEGIN line, base64 lines, END line of the same
// label); any text before or after it fails as Invalid, with an English reason.
Result<PemBlock, KeyError> read_pem_block(std::string_view text);

// PKCS#8 PrivateKeyInfo: RSA, Ed25519, ECDSA P-256/P-384, then an EC key recognised by its
// public point; Unsupported otherwise.
Result<PrivateKey, KeyError> pkcs8_private_key(std::span<const std::uint8_t> der);
// SEC1 ECPrivateKey: P-256, P-384, then recognised by its public point; Unsupported otherwise.
Result<PrivateKey, KeyError> sec1_private_key(std::span<const std::uint8_t> der);
// PKCS#1 RSAPrivateKey; Invalid when OpenSSL cannot read it.
Result<PrivateKey, KeyError> pkcs1_private_key(std::span<const std::uint8_t> der);

// The curve of an EC key that the named-curve readers refused, found from the public point it
// stores (PKCS#8 or SEC1 structure); the key, or nullopt.
std::optional<PrivateKey> ec_key_from_der(std::span<const std::uint8_t> der);

// An SSH ECDSA key from a private scalar on "nistp256" or "nistp384", the public point derived;
// nullopt when the scalar is not valid on the curve.
std::optional<PrivateKey> ec_keypair(std::string_view ssh_curve,
                                     std::span<const std::uint8_t> scalar);

}  // namespace qm::ssh::detail

namespace qm::ssh::detail {
// The Unsupported texts of the PKCS#8 and SEC1 readers.
std::string_view pkcs8_refusal();
std::string_view sec1_refusal();
}  // namespace qm::ssh::detail
