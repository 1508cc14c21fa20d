// ssh/src/key/private_key_access.h — the key code's access to a PrivateKey's inner parts.
#pragma once

#include "qm/ssh/private_key.h"

namespace qm::ssh::detail {

// Builds the library's key object of an RSA or ECDSA key from its fields (key_sign.cpp); for
// other types, and when the fields do not form a key, the key keeps no object or the reason.
std::unique_ptr<SigningKey, SigningKeyFree> make_signing_key(const PrivateKey& key);

struct PrivateKeyAccess {
  static PrivateKey make(PublicKey pub, SecretBytes fields) {
    PrivateKey k;
    k.public_ = std::move(pub);
    k.fields_ = std::move(fields);
    k.signing_ = make_signing_key(k);
    return k;
  }
  static PrivateKey make_sealed(PublicKey pub, std::string cipher, std::string kdf,
                                std::vector<std::uint8_t> kdf_options,
                                std::vector<std::uint8_t> section) {
    PrivateKey k;
    k.public_ = std::move(pub);
    k.sealed_ = PrivateKey::Sealed{std::move(cipher), std::move(kdf), std::move(kdf_options),
                                   std::move(section)};
    return k;
  }
  static const SecretBytes& fields(const PrivateKey& k) { return k.fields_; }
  static const PrivateKey::Sealed* sealed(const PrivateKey& k) {
    return k.sealed_ ? &*k.sealed_ : nullptr;
  }
  static void set_comment(PrivateKey& k, std::string c) { k.public_.set_comment(std::move(c)); }
  static void unseal(PrivateKey& k, SecretBytes fields) {
    k.fields_ = std::move(fields);
    k.sealed_.reset();
    k.signing_ = make_signing_key(k);
  }
  static const SigningKey* signing(const PrivateKey& k) { return k.signing_.get(); }
};

}  // namespace qm::ssh::detail
