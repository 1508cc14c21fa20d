/*
 * Checks a downloaded package against a minisign public key and signature, each supplied as a
 * base64-wrapped text file. verify_signed_package runs the stages in order: decode the key, decode
 * the signature, verify both Ed25519 signatures, then compare the version named in the signed
 * comment with the announced one. The first failing stage ends the run with its own error kind.
 * The version comparison relies on the verification before it, which is what ties the comment to
 * the key.
 */
#include "qm/core/update/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "qm/core/update/semver.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/utf8.h"

namespace qm::core {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

// The lines of a decoded file, each without its line break (LF or CRLF); a final break ends
// the last line rather than starting an empty one.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r'))
      line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::optional<std::string> decoded_text(std::string_view base64_file) {
  auto bytes = base64_decode(base64_file);
  if (!bytes)
    return std::nullopt;
  std::string text(bytes->begin(), bytes->end());
  if (!is_valid_utf8(text))
    return std::nullopt;
  return text;
}

// N comes from the destination array. The caller must have checked that in holds at least at + N
// bytes, since nothing is checked here.
template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& out, const std::vector<std::uint8_t>& in,
               std::size_t at) {
  std::copy_n(in.begin() + static_cast<std::ptrdiff_t>(at), N, out.begin());
}

}  // namespace

Result<MinisignPublicKey, MinisignError> minisign_public_key(std::string_view base64_file) {
  const auto text = decoded_text(base64_file);
  if (!text)
    return fail(MinisignError(MinisignError::Kind::kBadEncoding));
  const auto lines = lines_of(*text);
  // A key file has two lines: the comment and the base64 key.
  if (lines.size() != 2 || !lines[0].starts_with(kUntrusted))
    return fail(MinisignError(MinisignError::Kind::kBadEncoding));
  const auto raw = base64_decode(lines[1]);
  // The 42 bytes are a 2-byte algorithm tag, an 8-byte key id and a 32-byte Ed25519 key, hence the
  // offsets 2 and 10 below. The exact size check is what keeps those copies within bounds.
  if (!raw || raw->size() != 42)
    return fail(MinisignError(MinisignError::Kind::kBadEncoding));
  if ((*raw)[0] != 'E' || (*raw)[1] != 'd')
    return fail(MinisignError(MinisignError::Kind::kUnexpectedAlgorithm));
  MinisignPublicKey key;
  copy_into(key.key_id, *raw, 2);
  copy_into(key.key, *raw, 10);
  return key;
}

Result<MinisignSignature, MinisignError> minisign_signature(std::string_view base64_file) {
  const auto text = decoded_text(base64_file);
  // This kind also covers decoded bytes that are not valid UTF-8; a wrong inner layout is reported
  // as kBadEncoding instead.
  if (!text)
    return fail(MinisignError(MinisignError::Kind::kNotBase64));
  const auto lines = lines_of(*text);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature. The trusted prefix includes its trailing space, which is therefore not part of the
  // stored comment.
  if (lines.size() != 4 || !lines[0].starts_with(kUntrusted) || !lines[2].starts_with(kTrusted))
    return fail(MinisignError(MinisignError::Kind::kBadEncoding));
  const auto raw = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  // 74 bytes are the tag (2), key id (8) and Ed25519 signature (64). The global signature is a
  // bare 64 bytes with no tag or id.
  if (!raw || raw->size() != 74 || !global || global->size() != 64)
    return fail(MinisignError(MinisignError::Kind::kBadEncoding));
  MinisignSignature sig;
  if ((*raw)[0] != 'E' || ((*raw)[1] != 'd' && (*raw)[1] != 'D'))
    return fail(MinisignError(MinisignError::Kind::kUnsupportedAlgorithm));
  // "ED" marks a signature over a hash of the data, "Ed" one over the data itself.
  sig.prehashed = (*raw)[1] == 'D';
  copy_into(sig.key_id, *raw, 2);
  copy_into(sig.signature, *raw, 10);
  sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
  copy_into(sig.global_signature, *global, 0);
  return sig;
}

Result<void, MinisignError> minisign_verify(const MinisignPublicKey& key,
                                            const MinisignSignature& signature,
                                            std::span<const std::uint8_t> data) {
  // Comparing ids first lets a signature made with a different key be reported as such rather than
  // as a failed verification.
  if (signature.key_id != key.key_id)
    return fail(MinisignError(MinisignError::Kind::kOtherKey));
  // libsodium must be initialised before use. It returns 1 when that was already done, so only
  // negative values are failures and repeated calls are fine.
  if (sodium_init() < 0)
    return fail(MinisignError(MinisignError::Kind::kVerifyFailed));
  std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
  std::span<const std::uint8_t> signed_bytes = data;
  if (signature.prehashed) {
    // An unkeyed BLAKE2b hash at the full 64-byte length, which is what minisign signs in
    // prehashed mode. A different length would give another digest and fail.
    crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
    signed_bytes = digest;
  }
  if (crypto_sign_ed25519_verify_detached(signature.signature.data(), signed_bytes.data(),
                                          signed_bytes.size(), key.key.data()) != 0)
    return fail(MinisignError(MinisignError::Kind::kVerifyFailed));
  // The global signature covers the 64 signature bytes followed directly by the trusted comment.
  // This binds the comment to this signature, so it must be used byte for byte, without trimming.
  std::vector<std::uint8_t> global(signature.signature.begin(), signature.signature.end());
  global.insert(global.end(), signature.trusted_comment.begin(), signature.trusted_comment.end());
  if (crypto_sign_ed25519_verify_detached(signature.global_signature.data(), global.data(),
                                          global.size(), key.key.data()) != 0)
    return fail(MinisignError(MinisignError::Kind::kVerifyFailed));
  return {};
}

Result<void, MinisignError> minisign_signed_version(std::string_view trusted_comment,
                                                    std::string_view announced) {
  constexpr std::string_view kField = "version:";
  std::optional<std::string_view> signed_version;
  // The comment is split at tabs and the first field starting with "version:" wins.
  // "timestamp:1\tversion:1.2.0" gives 1.2.0.
  for (std::string_view rest = trusted_comment;;) {
    const std::size_t tab = rest.find('\t');
    const std::string_view field = rest.substr(0, tab);
    if (field.starts_with(kField)) {
      signed_version = field.substr(kField.size());
      break;
    }
    if (tab == std::string_view::npos)
      break;
    rest.remove_prefix(tab + 1);
  }
  if (!signed_version)
    return fail(MinisignError(MinisignError::Kind::kNoSignedVersion));
  const std::string_view a = strip_leading_v(*signed_version);
  const std::string_view b = strip_leading_v(announced);
  const auto va = parse_semver(a);
  const auto vb = parse_semver(b);
  // When both parse, they are compared as versions, build part included, so 1.2.0+1 and 1.2.0+2
  // differ. If either does not parse, the texts must match exactly after leading v's are removed.
  const bool same = va && vb ? semver_compare(*va, *vb) == 0 : a == b;
  if (!same)
    return fail(MinisignError::other_version(std::string(*signed_version), std::string(announced)));
  return {};
}

Result<void, MinisignError> verify_signed_package(std::string_view base64_public_key,
                                                  std::string_view base64_signature,
                                                  std::span<const std::uint8_t> data,
                                                  std::string_view announced_version) {
  QM_TRY_ASSIGN(const MinisignPublicKey key, minisign_public_key(base64_public_key));
  QM_TRY_ASSIGN(const MinisignSignature signature, minisign_signature(base64_signature));
  QM_TRY(minisign_verify(key, signature, data));
  return minisign_signed_version(signature.trusted_comment, announced_version);
}

}  // namespace qm::core
