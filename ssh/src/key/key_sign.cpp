// ssh/src/key/key_sign.cpp — signatures with a private key: RSA PKCS#1 v1.5 (RFC 8332),
// Ed25519 (RFC 8709) and ECDSA (RFC 5656), and Ed25519 generation.
#include <openssl/evp.h>
#include <sodium.h>

#include "key_types.h"
#include "openssl_util.h"
#include "private_key_access.h"
#include "qm/core/crypto/random.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/wire.h"

namespace qm::ssh {
namespace {

using detail::kMaxKeyField;
using detail::PrivateKeyAccess;

constexpr std::string_view kSha1Refusal = "拒绝 SHA-1（ssh-rsa）签名：对方太旧，只支持已弃用的算法";

// A null signing key means none was made; one without pkey was tried and failed, and its why holds
// the reason.
Result<SshSignature, KeyError> sign_rsa(const PrivateKey& key, std::span<const std::uint8_t> data,
                                        std::uint32_t flags) {
  const detail::SigningKey* signing = PrivateKeyAccess::signing(key);
  if (signing == nullptr)
    return KeyError::invalid("malformed RSA private key");
  if (!signing->pkey)
    return KeyError::invalid(signing->why);
  // SHA-512 wins if both flags are set. With neither flag the request means ssh-rsa with SHA-1,
  // which is refused.
  const bool sha512 = (flags & kSshAgentRsaSha2_512) != 0;
  if (!sha512 && (flags & kSshAgentRsaSha2_256) == 0) {
    return KeyError::unsupported(std::string(kSha1Refusal));
  }
  std::string why;
  auto sig =
      detail::evp_sign(signing->pkey.get(), sha512 ? EVP_sha512() : EVP_sha256(), data, &why);
  if (sig.empty())
    return KeyError::invalid(why);
  return SshSignature{sha512 ? "rsa-sha2-512" : "rsa-sha2-256", std::move(sig)};
}

// The public key is read only to move the reader on to the secret key. If that first read fails,
// sk takes over its error, so one test covers both.
Result<SshSignature, KeyError> sign_ed25519(WireReader& in, std::span<const std::uint8_t> data) {
  auto pk = in.read_string(kMaxKeyField);
  auto sk = pk ? in.read_string(kMaxKeyField) : pk;
  if (!sk || sk->size() != crypto_sign_SECRETKEYBYTES) {
    return KeyError::invalid("malformed Ed25519 private key");
  }
  std::vector<std::uint8_t> sig(crypto_sign_BYTES);
  // The length output can be null because an Ed25519 signature has a fixed size, which sig already
  // has.
  crypto_sign_detached(sig.data(), nullptr, data.data(), data.size(), sk->data());
  return SshSignature{std::string(detail::kEd25519Name), std::move(sig)};
}

Result<SshSignature, KeyError> sign_ecdsa(const PrivateKey& key,
                                          std::span<const std::uint8_t> data) {
  const detail::SigningKey* signing = PrivateKeyAccess::signing(key);
  if (signing == nullptr)
    return KeyError::invalid("malformed ECDSA private key");
  if (!signing->pkey)
    return KeyError::invalid(signing->why);
  // RFC 5656 ties the hash to the curve size. Only P-256 and P-384 get here from key_sign, so the
  // second choice means P-384; another curve would need its own case.
  const EVP_MD* md = key.type() == KeyType::kEcdsaP256 ? EVP_sha256() : EVP_sha384();
  std::string why;
  auto der = detail::evp_sign(signing->pkey.get(), md, data, &why);
  if (der.empty())
    return KeyError::invalid(why);
  // OpenSSL gives r and s as a DER sequence, while SSH wants them as two mpints.
  return SshSignature{key.public_key().algorithm(), detail::ecdsa_der_to_ssh(der)};
}

// The private fields start with n, e, whereas the public blob has e, n, so the order of this array
// matters. f only holds views into the reader's bytes, which must live until rsa_private returns.
detail::SigningKey rsa_signing_key(WireReader& in) {
  detail::RsaFields f;
  std::span<const std::uint8_t>* order[] = {&f.n, &f.e, &f.d, &f.iqmp, &f.p, &f.q};
  for (auto* field : order) {
    auto v = in.read_string(kMaxKeyField);
    if (!v)
      return {nullptr, "malformed RSA private key"};
    *field = *v;
  }
  detail::SigningKey out;
  out.pkey = detail::rsa_private(f, &out.why);
  return out;
}

// Reads curve name, public point and scalar in that order; a failure gives a SigningKey without
// pkey but with a reason.
detail::SigningKey ecdsa_signing_key(WireReader& in) {
  auto curve = in.read_text(64);
  if (!curve)
    return {nullptr, "malformed ECDSA private key"};
  auto q = in.read_string(kMaxKeyField);
  auto d = q ? in.read_string(kMaxKeyField) : q;
  if (!d)
    return {nullptr, "malformed ECDSA private key"};
  detail::EvpPkeyPtr pkey = detail::ec_private(*curve, *q, *d);
  if (!pkey)
    return {nullptr, detail::openssl_error("invalid ECDSA key")};
  return {std::move(pkey), {}};
}

}  // namespace

namespace detail {

void SigningKeyFree::operator()(SigningKey* key) const {
  delete key;  // the library wipes the private numbers of the key as it frees them
}

// Null means there is nothing to prepare: the key is still encrypted, or its type has no OpenSSL
// key here. Ed25519 is among these, as sign_ed25519 reads the secret from the fields itself.
// Malformed RSA or ECDSA fields give a non-null result that carries the error.
std::unique_ptr<SigningKey, SigningKeyFree> make_signing_key(const PrivateKey& key) {
  if (key.encrypted())
    return nullptr;
  WireReader in(PrivateKeyAccess::fields(key).view());
  switch (key.type()) {
    case KeyType::kRsa:
      return std::unique_ptr<SigningKey, SigningKeyFree>(new SigningKey(rsa_signing_key(in)));
    case KeyType::kEcdsaP256:
    case KeyType::kEcdsaP384:
      return std::unique_ptr<SigningKey, SigningKeyFree>(new SigningKey(ecdsa_signing_key(in)));
    default:
      return nullptr;
  }
}

}  // namespace detail

// The encrypted test must come first, since the private fields cannot be read without the
// passphrase. flags matter for RSA alone; P-521, DSA and security keys end in the default.
Result<SshSignature, KeyError> key_sign(const PrivateKey& key, std::span<const std::uint8_t> data,
                                        std::uint32_t flags) {
  if (key.encrypted())
    return KeyError::need_passphrase();
  WireReader in(PrivateKeyAccess::fields(key).view());
  switch (key.type()) {
    case KeyType::kRsa:
      return sign_rsa(key, data, flags);
    case KeyType::kEd25519:
      return sign_ed25519(in, data);
    case KeyType::kEcdsaP256:
    case KeyType::kEcdsaP384:
      return sign_ecdsa(key, data);
    default:
      return KeyError::invalid("this key type cannot sign here");
  }
}

Result<PrivateKey, KeyError> generate_ed25519(std::string comment) {
  std::uint8_t seed[crypto_sign_SEEDBYTES];
  // Set up before the seed is filled, so the early error returns wipe it too.
  ScrubOnExit scrub_seed(seed);
  if (!core::random_fill(seed))
    return KeyError::invalid("random source unavailable");
  std::uint8_t pk[crypto_sign_PUBLICKEYBYTES];
  SecretBytes sk(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(pk, sk.data(), seed);
  WireWriter blob;
  blob.string(detail::kEd25519Name);
  blob.string(std::span<const std::uint8_t>(pk));
  // The new public key goes through the same parser as one that was read, so its type and form
  // come from one place.
  auto pub = PublicKey::from_blob(blob.view());
  if (!pub)
    return std::move(pub).error();
  pub->set_comment(std::move(comment));
  // Public key, then secret key, without the algorithm name: sign_ed25519 reads the fields in this
  // order.
  WireWriter fields;
  fields.string(std::span<const std::uint8_t>(pk));
  fields.string(sk.view());
  return PrivateKeyAccess::make(std::move(pub).value(), fields.take());
}

}  // namespace qm::ssh
