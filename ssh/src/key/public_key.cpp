// ssh/src/key/public_key.cpp — public-key blobs and lines, labels and fingerprints.
#include "qm/ssh/public_key.h"

#include "key_types.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/sha256.h"
#include "qm/core/util/text.h"
#include "qm/ssh/wire.h"

namespace qm::ssh {

using detail::key_type_for;

// Converts SSH public keys between wire blob, text line and display strings. from_line decodes the
// base64 and leaves the field checks to from_blob; the labels, lines and fingerprints are later
// derived from the blob stored there. A known key type must parse to its last byte, while an
// unknown algorithm is accepted with its fields unchecked. The stored blob is the input itself,
// not the normalised copy, so to_line and the fingerprint reflect the bytes received.
Result<PublicKey, KeyError> PublicKey::from_blob(std::span<const std::uint8_t> blob) {
  WireReader in(blob);
  auto name = in.read_text(256);
  if (!name)
    return KeyError::invalid("malformed public key");
  PublicKey key;
  key.algorithm_ = std::string(*name);
  key.type_ = key_type_for(key.algorithm_);
  if (key.type_ != KeyType::kOther) {
    WireWriter normalised;
    normalised.string(*name);
    if (!detail::copy_public_fields(key.type_, in, normalised) || !in.empty()) {
      return KeyError::invalid("malformed " + key.algorithm_ + " public key");
    }
  }
  key.blob_.assign(blob.begin(), blob.end());
  return key;
}

Result<PublicKey, KeyError> PublicKey::from_line(std::string_view line) {
  line = trim_white_space(line);
  const auto sp1 = line.find_first_of(" \t");
  if (sp1 == std::string_view::npos)
    return KeyError::invalid("not a public key line");
  const std::string_view alg = line.substr(0, sp1);
  std::string_view rest = line.substr(sp1);
  // find_first_not_of gives npos when nothing but blanks remain; the clamp keeps remove_prefix
  // within the view.
  rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
  const auto sp2 = rest.find_first_of(" \t");
  const std::string_view b64 = rest.substr(0, sp2);
  // Everything after the base64 belongs to the comment, inner spaces included: "ssh-ed25519 AAAA…
  // my laptop" yields "my laptop".
  std::string_view comment = sp2 == std::string_view::npos ? std::string_view{} : rest.substr(sp2);
  comment = trim_white_space(comment);
  auto blob = base64_decode(b64);
  if (!blob || blob->size() > kMaxKeyBlob)
    return KeyError::invalid("bad base64 in public key line");
  QM_TRY_ASSIGN(PublicKey key, from_blob(*blob));
  // The algorithm appears twice, as text and inside the blob, and the two must agree.
  if (key.algorithm_ != alg)
    return KeyError::invalid("public key line names another algorithm");
  key.comment_ = std::string(comment);
  return key;
}

std::string PublicKey::to_line() const {
  std::string line = algorithm_ + " " + base64_encode(blob_);
  if (!comment_.empty())
    line += " " + comment_;
  return line;
}

std::vector<std::uint8_t> SshSignature::blob() const {
  WireWriter w;
  w.string(algorithm);
  w.string(signature);
  return w.copy();
}

std::string algorithm_label(const PublicKey& key) {
  switch (key.type()) {
    case KeyType::kEd25519:
      return "Ed25519";
    case KeyType::kEcdsaP256:
      return "ECDSA P-256";
    case KeyType::kEcdsaP384:
      return "ECDSA P-384";
    case KeyType::kEcdsaP521:
      return "ECDSA P-521";
    case KeyType::kRsa: {
      WireReader in(key.blob());
      (void)in.read_string(256);  // algorithm name, validated when the key was made
      (void)in.read_string(detail::kMaxKeyField);  // e
      auto n = in.read_string(detail::kMaxKeyField);
      // A set top bit would make the wire integer negative, so no size is shown for it.
      if (!n || n->empty() || ((*n)[0] & 0x80) != 0)
        return "RSA";
      // A positive integer with its top bit set is stored behind a zero byte, which is not
      // counted: 257 bytes become 256 * 8 = 2048. Sizes come out in whole bytes.
      const std::size_t bytes = (*n)[0] == 0 ? n->size() - 1 : n->size();
      return "RSA " + std::to_string(bytes * 8);
    }
    default:
      return key.algorithm();
  }
}

std::string public_key_fingerprint(const PublicKey& key) {
  std::string b64 = base64_encode(sha256(key.blob()));
  // Drops the padding as OpenSSH does: the 32-byte hash encodes to 44 characters ending in one
  // "=", leaving 43.
  while (!b64.empty() && b64.back() == '=')
    b64.pop_back();
  return "SHA256:" + b64;
}

KeyInfo key_info(const PublicKey& key) {
  return {algorithm_label(key), key.to_line(), public_key_fingerprint(key), key.comment()};
}

}  // namespace qm::ssh
