// ssh/public_key.h — SSH public keys: blob and text-line forms, labels, fingerprints and
// signature verification.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/result.h"
#include "qm/ssh/key_error.h"

namespace qm::ssh {

enum class KeyType : std::uint8_t {
  kEd25519,
  kEcdsaP256,
  kEcdsaP384,
  kEcdsaP521,
  kRsa,
  kDsa,
  kSkEcdsa,
  kSkEd25519,
  kOther,
};

// Longest public-key blob we accept anywhere (an RSA 16384 key is about 2 KiB).
inline constexpr std::size_t kMaxKeyBlob = 16 * 1024;

// One SSH public key: its wire blob (RFC 4253 section 6.6), the algorithm it names and a comment.
// The blob is validated for the known types; other algorithms are kept as opaque blobs.
class PublicKey {
 public:
  // Parses a public-key blob; Invalid when a known type's fields are malformed or trail data.
  static Result<PublicKey, KeyError> from_blob(std::span<const std::uint8_t> blob);
  // Parses an OpenSSH public-key line "<algorithm> <base64 blob>[ <comment>]"; Invalid when the
  // base64 or the blob is bad or the blob names another algorithm than the line.
  static Result<PublicKey, KeyError> from_line(std::string_view line);

  KeyType type() const { return type_; }
  const std::string& algorithm() const { return algorithm_; }
  std::span<const std::uint8_t> blob() const { return blob_; }
  const std::string& comment() const { return comment_; }
  void set_comment(std::string comment) { comment_ = std::move(comment); }

  // The OpenSSH line: algorithm, space, base64 blob, and " comment" when there is a comment.
  std::string to_line() const;
  // True when both hold the same key (algorithm and key data); comments do not count.
  bool same_key(const PublicKey& other) const { return blob_ == other.blob_; }

 private:
  KeyType type_ = KeyType::kOther;
  std::string algorithm_;
  std::vector<std::uint8_t> blob_;
  std::string comment_;
};

// What is shown for one public key.
struct KeyInfo {
  std::string algorithm;
  std::string public_key;
  std::string fingerprint;
  std::string comment;
};

// "Ed25519", "ECDSA P-256", "RSA 2048" and so on; other algorithms by their SSH name.
std::string algorithm_label(const PublicKey& key);
// "SHA256:" and the unpadded base64 of the blob's SHA-256 digest (50 characters).
std::string public_key_fingerprint(const PublicKey& key);
// Label, line, fingerprint and comment of the key.
KeyInfo key_info(const PublicKey& key);

// A signature as the agent protocol carries it.
struct SshSignature {
  std::string algorithm;
  std::vector<std::uint8_t> signature;
  // The signature blob: string algorithm, string signature bytes.
  std::vector<std::uint8_t> blob() const;
};

// True when signature_blob (string algorithm, string bytes, and for security keys the flags and
// counter) is a valid signature of data by key. Ed25519, ECDSA, RSA (ssh-rsa, rsa-sha2-256,
// rsa-sha2-512) and the two security-key types are verified; everything else is false.
bool verify_signature(const PublicKey& key, std::span<const std::uint8_t> data,
                      std::span<const std::uint8_t> signature_blob);

}  // namespace qm::ssh
