// ssh/src/key/private_key.cpp — what an imported private-key text may be: the label dispatch,
// the kind rules, the RSA size rule and the self-test signature.
#include "qm/ssh/private_key.h"

#include "key_types.h"
#include "openssh_format.h"
#include "openssl_util.h"
#include "pem_import.h"
#include "private_key_access.h"
#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/ssh/wire.h"

namespace qm::ssh {
namespace {

using detail::PrivateKeyAccess;

// Importing follows one path: parse_private_key trims the text, picks a reader by PEM label, then
// passes the key through check_kind and self_test before returning it. read_openssh_key and
// parse_stored_key use the same OpenSSH reader but leave out those two checks. Failures travel as
// KeyError, which tells a refused kind from malformed text and from a missing passphrase. The two
// writers at the end share one serializer and differ in the passphrase they hand it.
constexpr std::string_view kPuttyRefusal =
    "这是 PuTTY 格式的私钥，请先用 PuTTYgen 的 Conversions → Export OpenSSH key 导出";
constexpr std::string_view kNoLabel = "没有找到 -----BEGIN … PRIVATE KEY----- 开头";
constexpr std::string_view kP521Refusal =
    "暂时导入不了这把 ECDSA P-521 私钥（依赖库的已知问题），建议换成 Ed25519";
constexpr std::string_view kLegacyEncryptedRefusal =
    "这是旧格式的加密私钥，先运行 ssh-keygen -p -f <私钥文件> 转成 OpenSSH 新格式再导入";
constexpr std::string_view kRsaTooSmall = "RSA 私钥至少要 2048 位";
constexpr std::string_view kMismatch = "私钥和公钥不匹配";
constexpr std::size_t kMinRsaBits = 2048;
// Signed and verified once per imported key; only that it verifies matters.
constexpr std::string_view kSelfTestText = "quivermarsh key self-test";
// Ties the text to its length, so an edit that changes the length must update this count too.
static_assert(kSelfTestText.size() == 25);

// True when the base64 of the text's non-armour lines decodes and names the P-521 curve.
bool body_names_p521(std::string_view text) {
  SecretString joined;
  while (!text.empty()) {
    const auto nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (line.starts_with("-----"))
      continue;
    joined.append(trim_white_space(line));
  }
  auto bytes = detail::decode_base64_secret(joined.view());
  // Searches the decoded bytes instead of parsing them, because the caller's structured read has
  // already failed. The OpenSSH format keeps the public key in clear, so the curve name shows up
  // in encrypted files as well.
  return bytes && bytes->as_text().find("nistp521") != std::string_view::npos;
}

Result<PrivateKey, KeyError> read_openssh_import(std::string_view text,
                                                 std::string_view passphrase) {
  auto read = detail::read_openssh(text);
  if (!read) {
    // Reached on a failed read; a P-521 key that does read goes on to check_kind and gets the
    // general refusal there.
    if (body_names_p521(text))
      return KeyError::unsupported(std::string(kP521Refusal));
    return KeyError::invalid(std::move(read).error());
  }
  PrivateKey key = std::move(read).value();
  if (key.encrypted()) {
    if (passphrase.empty())
      return KeyError::need_passphrase();
    QM_TRY(detail::unseal_openssh(key, passphrase));
  }
  return key;
}

Result<PrivateKey, KeyError> read_pem_import(std::string_view text, const std::string& label) {
  // Tested before the label, since legacy encrypted files carry an ordinary one such as "RSA
  // PRIVATE KEY" and announce the encryption in this header line.
  if (text.find("Proc-Type: 4,ENCRYPTED") != std::string_view::npos) {
    return KeyError::unsupported(std::string(kLegacyEncryptedRefusal));
  }
  if (label == "DSA PRIVATE KEY")
    return KeyError::unsupported(std::string(kDsaRefusal));
  if (label == "ENCRYPTED PRIVATE KEY") {
    return KeyError::unsupported(std::string(kLegacyEncryptedRefusal));
  }
  if (label != "PRIVATE KEY" && label != "EC PRIVATE KEY" && label != "RSA PRIVATE KEY") {
    return KeyError::invalid("不认识的格式 " + label);
  }
  // What an unreadable block reports depends on the label: PKCS#8 and SEC1 give their Unsupported
  // text, PKCS#1 gives Invalid with the reader's own reason.
  auto block = detail::read_pem_block(text);
  if (label == "PRIVATE KEY") {
    if (!block)
      return KeyError::unsupported(std::string(detail::pkcs8_refusal()));
    return detail::pkcs8_private_key(block->der.view());
  }
  if (label == "EC PRIVATE KEY") {
    if (!block)
      return KeyError::unsupported(std::string(detail::sec1_refusal()));
    return detail::sec1_private_key(block->der.view());
  }
  if (!block)
    return KeyError::invalid(std::move(block).error());
  return detail::pkcs1_private_key(block->der.view());
}

// Number of bits of the RSA modulus in the private fields (n comes first).
Result<std::size_t, KeyError> rsa_modulus_bits(const PrivateKey& key) {
  // Needs the private fields in clear; read_openssh_import has unsealed an encrypted key before
  // check_kind gets here.
  WireReader in(PrivateKeyAccess::fields(key).view());
  auto n = in.read_string(detail::kMaxKeyField);
  if (!n)
    return KeyError::invalid("malformed RSA private key");
  detail::BnPtr bn = detail::bn_from(*n);
  if (!bn)
    return KeyError::invalid("malformed RSA private key");
  // Counts significant bits, not stored bytes: a 2048-bit modulus held as 257 bytes with a leading
  // zero gives 2048.
  return static_cast<std::size_t>(BN_num_bits(bn.get()));
}

Result<void, KeyError> check_kind(const PrivateKey& key) {
  switch (key.type()) {
    case KeyType::kDsa:
      return KeyError::unsupported(std::string(kDsaRefusal));
    case KeyType::kSkEcdsa:
    case KeyType::kSkEd25519:
      return KeyError::unsupported(std::string(kFidoRefusal));
    case KeyType::kOther:
    case KeyType::kEcdsaP521:
      return KeyError::unsupported(std::string(kOtherTypeRefusal));
    case KeyType::kRsa: {
      QM_TRY_ASSIGN(const std::size_t bits, rsa_modulus_bits(key));
      if (bits < kMinRsaBits)
        return KeyError::unsupported(std::string(kRsaTooSmall));
      return {};
    }
    case KeyType::kEd25519:
    case KeyType::kEcdsaP256:
    case KeyType::kEcdsaP384:
      return {};
  }
  return KeyError::unsupported(std::string(kOtherTypeRefusal));
}

Result<void, KeyError> self_test(const PrivateKey& key) {
  const auto data = as_bytes(kSelfTestText);
  // Signs with the private half and verifies with the public half stored beside it, so a file
  // whose halves belong to different keys fails at import and not at its first use. The flag asks
  // for SHA-512 with RSA keys.
  QM_TRY_ASSIGN(const SshSignature sig, key_sign(key, data, kSshAgentRsaSha2_512));
  if (!verify_signature(key.public_key(), data, sig.blob())) {
    return KeyError::invalid(std::string(kMismatch));
  }
  return {};
}

}  // namespace

Result<PrivateKey, KeyError> parse_private_key(std::string_view text, std::string_view passphrase) {
  text = trim_white_space(text);
  // PuTTY files have no BEGIN line, so this test must precede pem_label or the user would get the
  // less helpful kNoLabel text.
  if (text.starts_with("PuTTY-User-Key-File")) {
    return KeyError::unsupported(std::string(kPuttyRefusal));
  }
  const auto label = detail::pem_label(text);
  if (!label)
    return KeyError::invalid(std::string(kNoLabel));
  QM_TRY_ASSIGN(PrivateKey key, *label == "OPENSSH PRIVATE KEY"
                                    ? read_openssh_import(text, passphrase)
                                    : read_pem_import(text, *label));
  // Runs before the self-test so that a refused kind, such as a security key, gets its own message
  // and not a signing failure.
  QM_TRY(check_kind(key));
  QM_TRY(self_test(key));
  return key;
}

// Returns an encrypted key still sealed, without asking for a passphrase; parse_stored_key turns
// that case into an error.
Result<PrivateKey, KeyError> read_openssh_key(std::string_view text) {
  auto read = detail::read_openssh(trim_white_space(text));
  if (!read)
    return KeyError::invalid(std::move(read).error());
  return std::move(read).value();
}

Result<PrivateKey, KeyError> parse_stored_key(std::string_view text) {
  QM_TRY_ASSIGN(PrivateKey key, read_openssh_key(text));
  if (key.encrypted())
    return KeyError::need_passphrase();
  return key;
}

Result<SecretString, KeyError> private_key_to_openssh(const PrivateKey& key) {
  return detail::write_openssh(key, {});
}

Result<SecretString, KeyError> export_private_key(const PrivateKey& key,
                                                  std::string_view passphrase) {
  return detail::write_openssh(key, passphrase);
}

}  // namespace qm::ssh
