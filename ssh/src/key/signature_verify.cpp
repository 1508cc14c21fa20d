// ssh/src/key/signature_verify.cpp — verification of SSH signatures: Ed25519 (RFC 8709), ECDSA
// (RFC 5656), RSA (RFC 8332 and SHA-1 "ssh-rsa") and OpenSSH's security-key signatures, whose
// signed data is SHA-256(application) || flags || counter || SHA-256(message).
#include <openssl/evp.h>
#include <sodium.h>

#include "key_types.h"
#include "openssl_util.h"
#include "qm/core/util/sha256.h"
#include "qm/ssh/public_key.h"

namespace qm::ssh {
namespace {

using detail::kMaxKeyField;

// Answers whether a signature blob fits the data under a public key. verify_signature splits the
// blob with read_sig, reads the key's fields again from its own blob and picks the check by key
// type. Security-key types first rebuild the bytes the device signed, then go through the same
// Ed25519 or ECDSA check as ordinary keys. Malformed input and a wrong signature both come back as
// plain false.
bool verify_ed25519(std::span<const std::uint8_t> pk, std::span<const std::uint8_t> data,
                    std::span<const std::uint8_t> sig) {
  // libsodium takes the key and signature as bare pointers of fixed length, so both sizes must be
  // checked before the call.
  return pk.size() == crypto_sign_PUBLICKEYBYTES && sig.size() == crypto_sign_BYTES &&
         crypto_sign_verify_detached(sig.data(), data.data(), data.size(), pk.data()) == 0;
}

// RFC 5656 ties the hash to the curve size; P-521 takes the final return.
const EVP_MD* ecdsa_digest(std::string_view curve) {
  if (curve == "nistp256")
    return EVP_sha256();
  if (curve == "nistp384")
    return EVP_sha384();
  return EVP_sha512();
}

bool verify_ecdsa(std::string_view curve, std::span<const std::uint8_t> q,
                  std::span<const std::uint8_t> data, std::span<const std::uint8_t> sig) {
  detail::EvpPkeyPtr key = detail::ec_public(curve, q);
  // SSH stores r and s as two wire integers while OpenSSL expects a DER sequence. An empty result,
  // like a null key, counts as a failed check.
  const auto der = detail::ecdsa_ssh_to_der(curve, sig);
  return key && !der.empty() && detail::evp_verify(key.get(), ecdsa_digest(curve), data, der);
}

// The data a security key signs for the message.
std::vector<std::uint8_t> sk_signed_data(std::span<const std::uint8_t> application,
                                         std::uint8_t flags, std::uint32_t counter,
                                         std::span<const std::uint8_t> message) {
  WireWriter w;
  // The hashes go in without length prefixes, so the signed data has a fixed size of 32 + 1 + 4 +
  // 32 = 69 bytes.
  w.raw(sha256(application));
  w.u8(flags);
  w.u32(counter);
  w.raw(sha256(message));
  return w.copy();
}

// The two views borrow from the signature blob, which must outlive this struct. The sk_ fields
// stay 0 for ordinary keys.
struct SigParts {
  std::string_view algorithm;
  std::span<const std::uint8_t> bytes;
  std::uint8_t sk_flags = 0;
  std::uint32_t sk_counter = 0;
};

bool read_sig(std::span<const std::uint8_t> blob, bool security_key, SigParts& out) {
  WireReader in(blob);
  auto alg = in.read_text(256);
  if (!alg)
    return false;
  auto bytes = in.read_string(kMaxKeyField);
  if (!bytes)
    return false;
  out.algorithm = *alg;
  out.bytes = *bytes;
  if (security_key) {
    auto flags = in.read_u8();
    if (!flags)
      return false;
    auto counter = in.read_u32();
    if (!counter)
      return false;
    out.sk_flags = *flags;
    out.sk_counter = *counter;
  }
  // Leftover bytes fail the read, so an ordinary key's signature with a flags and counter trailer
  // is refused.
  return in.empty();
}

}  // namespace

bool verify_signature(const PublicKey& key, std::span<const std::uint8_t> data,
                      std::span<const std::uint8_t> signature_blob) {
  const KeyType type = key.type();
  const bool sk = type == KeyType::kSkEcdsa || type == KeyType::kSkEd25519;
  SigParts sig;
  if (!read_sig(signature_blob, sk, sig))
    return false;

  // The algorithm name is skipped because key.type() was derived from it in from_blob.
  WireReader in(key.blob());
  if (!in.read_string(256))
    return false;
  switch (type) {
    case KeyType::kEd25519: {
      auto pk = in.read_string(kMaxKeyField);
      return pk && sig.algorithm == key.algorithm() && verify_ed25519(*pk, data, sig.bytes);
    }
    case KeyType::kEcdsaP256:
    case KeyType::kEcdsaP384:
    case KeyType::kEcdsaP521: {
      auto curve = in.read_text(64);
      // A failed curve read is turned into a failed q, so the single test of q below also guards
      // the use of *curve.
      auto q = curve ? in.read_string(kMaxKeyField)
                     : WireResult<std::span<const std::uint8_t>>(WireError::kIncomplete);
      return q && sig.algorithm == key.algorithm() && verify_ecdsa(*curve, *q, data, sig.bytes);
    }
    case KeyType::kRsa: {
      auto e = in.read_string(kMaxKeyField);
      // When e fails, n takes over its error and one test covers both. The blob holds e before n,
      // but rsa_public takes n first.
      auto n = e ? in.read_string(kMaxKeyField) : e;
      if (!n)
        return false;
      // RSA signatures are not compared with the key's algorithm: an "ssh-rsa" key may sign as
      // "rsa-sha2-256", so the signature's name picks the hash. A name not listed gives null and
      // fails.
      const EVP_MD* md = sig.algorithm == "rsa-sha2-512"   ? EVP_sha512()
                         : sig.algorithm == "rsa-sha2-256" ? EVP_sha256()
                         : sig.algorithm == "ssh-rsa"      ? EVP_sha1()
                                                           : nullptr;
      detail::EvpPkeyPtr pub = md ? detail::rsa_public(*n, *e) : nullptr;
      return pub && detail::evp_verify(pub.get(), md, data, sig.bytes);
    }
    case KeyType::kSkEd25519: {
      auto pk = in.read_string(kMaxKeyField);
      auto app = pk ? in.read_string(kMaxKeyField) : pk;
      if (!app || sig.algorithm != key.algorithm())
        return false;
      // The rebuilt data is a temporary that lives until the call returns, so the span over it
      // stays valid.
      return verify_ed25519(*pk, sk_signed_data(*app, sig.sk_flags, sig.sk_counter, data),
                            sig.bytes);
    }
    case KeyType::kSkEcdsa: {
      auto curve = in.read_text(64);
      if (!curve)
        return false;
      auto q = in.read_string(kMaxKeyField);
      auto app = q ? in.read_string(kMaxKeyField) : q;
      if (!app || sig.algorithm != key.algorithm())
        return false;
      return verify_ecdsa(*curve, *q, sk_signed_data(*app, sig.sk_flags, sig.sk_counter, data),
                          sig.bytes);
    }
    default:
      return false;
  }
}

}  // namespace qm::ssh
