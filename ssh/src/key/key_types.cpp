// ssh/src/key/key_types.cpp — public key fields per type (RFC 4253, RFC 5656, RFC 8709 and
// OpenSSH's security-key types).
#include "key_types.h"

#include "openssl_util.h"

namespace qm::ssh::detail {

// Names must match exactly, case included, so a certificate name such as "ssh-rsa" with
// kCertSuffix added gives kOther.
KeyType key_type_for(std::string_view a) {
  if (a == kEd25519Name)
    return KeyType::kEd25519;
  if (a == "ecdsa-sha2-nistp256")
    return KeyType::kEcdsaP256;
  if (a == "ecdsa-sha2-nistp384")
    return KeyType::kEcdsaP384;
  if (a == "ecdsa-sha2-nistp521")
    return KeyType::kEcdsaP521;
  if (a == kRsaName)
    return KeyType::kRsa;
  if (a == kDsaName)
    return KeyType::kDsa;
  if (a == kSkEcdsaName)
    return KeyType::kSkEcdsa;
  if (a == kSkEd25519Name)
    return KeyType::kSkEd25519;
  return KeyType::kOther;
}

// An empty result means the type has no curve here; Ed25519 counts among these.
std::string_view curve_of(KeyType type) {
  switch (type) {
    case KeyType::kEcdsaP256:
    case KeyType::kSkEcdsa:
      return "nistp256";
    case KeyType::kEcdsaP384:
      return "nistp384";
    case KeyType::kEcdsaP521:
      return "nistp521";
    default:
      return {};
  }
}

namespace {

WireResult<void> copy_string(WireReader& in, WireWriter& out, std::size_t max) {
  QM_TRY_ASSIGN(auto s, in.read_string(max));
  out.string(s);
  return {};
}

// A point off the curve is refused here, when the key is read, as OpenSSH refuses it: a key
// that could never verify anything is not a key.
WireResult<void> copy_ec_point(KeyType type, WireReader& in, WireWriter& out) {
  const std::string_view curve = curve_of(type);
  QM_TRY_ASSIGN(auto name, in.read_text(64));
  // The curve is named twice, in the algorithm and in this field; a P-256 key that says "nistp384"
  // is refused.
  if (name != curve)
    return WireError::kBadValue;
  QM_TRY_ASSIGN(auto q, in.read_string(kMaxKeyField));
  // Only the uncompressed form passes: 0x04, then x and y, so 1 + 2 * 32 = 65 bytes for nistp256.
  // The size is tested first, so q[0] is not read from an empty string.
  if (q.size() != 1 + 2 * curve_field_bytes(curve) || q[0] != 0x04 || !ec_point_valid(curve, q))
    return WireError::kBadValue;
  out.string(name);
  out.string(q);
  return {};
}

WireResult<void> copy_ed25519(WireReader& in, WireWriter& out) {
  QM_TRY_ASSIGN(auto pk, in.read_string(kMaxKeyField));
  if (pk.size() != 32)
    return WireError::kBadValue;
  out.string(pk);
  return {};
}

}  // namespace

// Writing the number anew drops needless leading zeros, so equal numbers give equal bytes in the
// blob.
WireResult<void> copy_mpint(WireReader& in, WireWriter& out, std::size_t max_magnitude) {
  QM_TRY_ASSIGN(auto magnitude, in.read_mpint(max_magnitude));
  out.mpint_unsigned(magnitude);
  return {};
}

// Each case reads the fields in wire order, and the first failure returns at once. out may then
// hold the fields copied before it, so the caller must discard it.
WireResult<void> copy_public_fields(KeyType type, WireReader& in, WireWriter& out) {
  switch (type) {
    case KeyType::kEd25519:
      return copy_ed25519(in, out);
    case KeyType::kEcdsaP256:
    case KeyType::kEcdsaP384:
    case KeyType::kEcdsaP521:
      return copy_ec_point(type, in, out);
    case KeyType::kRsa:
      QM_TRY(copy_mpint(in, out, kMaxMpintBytes));  // e
      return copy_mpint(in, out, kMaxMpintBytes);   // n
    case KeyType::kDsa:
      for (int i = 0; i < 4; ++i)
        QM_TRY(copy_mpint(in, out, kMaxMpintBytes));  // p, q, g, y
      return {};
    case KeyType::kSkEcdsa:
      // A security key has the fields of its plain type, then the application string, so the same
      // copy and checks serve both.
      QM_TRY(copy_ec_point(type, in, out));
      return copy_string(in, out, kMaxKeyField);  // application
    case KeyType::kSkEd25519:
      QM_TRY(copy_ed25519(in, out));
      return copy_string(in, out, kMaxKeyField);  // application
    case KeyType::kOther:
      break;
  }
  // Reached for kOther, whose field layout is unknown and so cannot be copied.
  return WireError::kBadValue;
}

}  // namespace qm::ssh::detail
