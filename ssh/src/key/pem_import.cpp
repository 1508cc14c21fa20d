// ssh/src/key/pem_import.cpp — PEM armour and the PKCS#8, SEC1 and PKCS#1 readers. Every key
// read here becomes the same private fields the OpenSSH container stores, with an empty comment.
#include "pem_import.h"

#include <openssl/core_names.h>
#include <openssl/err.h>
#include <openssl/x509.h>
#include <sodium.h>

#include "armour.h"
#include "key_types.h"
#include "openssh_format.h"
#include "openssl_util.h"
#include "private_key_access.h"
#include "qm/ssh/wire.h"

namespace qm::ssh::detail {
namespace {

constexpr std::string_view kPkcs8Refusal =
    "只支持 RSA、Ed25519、ECDSA P-256 / P-384 的 PKCS#8 私钥";
constexpr std::string_view kSec1Refusal = "只支持 P-256 和 P-384 曲线的 EC 私钥";

struct P8Free {
  void operator()(PKCS8_PRIV_KEY_INFO* p) const { PKCS8_PRIV_KEY_INFO_free(p); }
};

BnPtr get_bn(const EVP_PKEY* key, const char* name) {
  BIGNUM* out = nullptr;
  if (EVP_PKEY_get_bn_param(key, name, &out) != 1)
    return nullptr;
  return BnPtr(out);
}

Result<PrivateKey, KeyError> rsa_keypair(const EVP_PKEY* key) {
  BnPtr n = get_bn(key, OSSL_PKEY_PARAM_RSA_N), e = get_bn(key, OSSL_PKEY_PARAM_RSA_E),
        d = get_bn(key, OSSL_PKEY_PARAM_RSA_D), p = get_bn(key, OSSL_PKEY_PARAM_RSA_FACTOR1),
        q = get_bn(key, OSSL_PKEY_PARAM_RSA_FACTOR2),
        iqmp = get_bn(key, OSSL_PKEY_PARAM_RSA_COEFFICIENT1);
  if (!n || !e || !d || !p || !q || !iqmp) {
    return KeyError::invalid(openssl_error("RSA key without its private components"));
  }
  WireWriter blob;
  blob.string(kRsaName);
  blob.mpint_unsigned(bn_bytes(e.get()).view());
  blob.mpint_unsigned(bn_bytes(n.get()).view());
  WireWriter fields;
  for (const BIGNUM* v : {n.get(), e.get(), d.get(), iqmp.get(), p.get(), q.get()}) {
    fields.mpint_unsigned(bn_bytes(v).view());
  }
  QM_TRY_ASSIGN(PublicKey pub, PublicKey::from_blob(blob.view()));
  return PrivateKeyAccess::make(std::move(pub), fields.take());
}

Result<PrivateKey, KeyError> ed25519_keypair(const EVP_PKEY* key) {
  SecretBytes seed(crypto_sign_SEEDBYTES);
  std::size_t len = seed.size();
  if (EVP_PKEY_get_raw_private_key(key, seed.data(), &len) != 1 || len != seed.size()) {
    return KeyError::invalid(openssl_error("unreadable Ed25519 private key"));
  }
  std::uint8_t pk[crypto_sign_PUBLICKEYBYTES];
  SecretBytes sk(crypto_sign_SECRETKEYBYTES);
  crypto_sign_seed_keypair(pk, sk.data(), seed.data());
  WireWriter blob;
  blob.string(kEd25519Name);
  blob.string(std::span<const std::uint8_t>(pk));
  WireWriter fields;
  fields.string(std::span<const std::uint8_t>(pk));
  fields.string(sk.view());
  QM_TRY_ASSIGN(PublicKey pub, PublicKey::from_blob(blob.view()));
  return PrivateKeyAccess::make(std::move(pub), fields.take());
}

// The SSH curve of an EC key with a named curve we accept; empty otherwise.
std::string_view named_curve(const EVP_PKEY* key) {
  char name[64] = {};
  std::size_t len = 0;
  if (EVP_PKEY_get_utf8_string_param(key, OSSL_PKEY_PARAM_GROUP_NAME, name, sizeof(name), &len) !=
      1) {
    ERR_clear_error();
    return {};
  }
  const std::string_view n(name, len);
  if (n == "prime256v1" || n == "P-256")
    return "nistp256";
  if (n == "secp384r1" || n == "P-384")
    return "nistp384";
  return {};
}

std::optional<PrivateKey> ec_keypair_of(const EVP_PKEY* key) {
  const std::string_view curve = named_curve(key);
  if (curve.empty())
    return std::nullopt;
  BnPtr d = get_bn(key, OSSL_PKEY_PARAM_PRIV_KEY);
  if (!d)
    return std::nullopt;
  SecretBytes scalar(curve_field_bytes(curve));
  if (BN_bn2binpad(d.get(), scalar.data(), static_cast<int>(scalar.size())) < 0)
    return std::nullopt;
  return ec_keypair(curve, scalar.view());
}

EvpPkeyPtr read_pkcs8(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  std::unique_ptr<PKCS8_PRIV_KEY_INFO, P8Free> info(
      d2i_PKCS8_PRIV_KEY_INFO(nullptr, &p, static_cast<long>(der.size())));
  EvpPkeyPtr key(info ? EVP_PKCS82PKEY(info.get()) : nullptr);
  ERR_clear_error();
  return key;
}

}  // namespace

std::optional<std::string> pem_label(std::string_view text) {
  constexpr std::string_view kBegin = "-----BEGIN ";
  const auto at = text.find(kBegin);
  if (at == std::string_view::npos)
    return std::nullopt;
  const auto from = at + kBegin.size();
  const auto to = text.find("-----", from);
  if (to == std::string_view::npos)
    return std::nullopt;
  return std::string(text.substr(from, to - from));
}

Result<PemBlock, KeyError> read_pem_block(std::string_view text) {
  auto label = pem_label(text);
  if (!label)
    return KeyError::invalid("no PEM block");
  const std::string begin = "-----BEGIN " + *label + "-----";
  const std::string end = "-----END " + *label + "-----";
  if (!text.starts_with(begin))
    return KeyError::invalid("text before the PEM block");
  std::string_view rest = text.substr(begin.size());
  auto body = armour_lines(rest, end);
  if (!body)
    return KeyError::invalid(body.error() == ArmourFault::kNoEndLine ? "missing PEM END line"
                                                                     : "text after the PEM block");
  auto der = decode_base64_secret(body->view());
  if (!der)
    return KeyError::invalid("invalid base64 in PEM block");
  return PemBlock{*label, std::move(*der)};
}

std::optional<PrivateKey> ec_keypair(std::string_view curve, std::span<const std::uint8_t> scalar) {
  if (curve != "nistp256" && curve != "nistp384")
    return std::nullopt;
  const auto point = ec_public_point(curve, scalar);
  if (point.empty())
    return std::nullopt;
  const std::string algorithm = "ecdsa-sha2-" + std::string(curve);
  WireWriter blob;
  blob.string(algorithm);
  blob.string(curve);
  blob.string(point);
  WireWriter fields;
  fields.string(curve);
  fields.string(point);
  fields.mpint_unsigned(scalar);
  auto pub = PublicKey::from_blob(blob.view());
  if (!pub)
    return std::nullopt;
  return PrivateKeyAccess::make(std::move(pub).value(), fields.take());
}

Result<PrivateKey, KeyError> pkcs8_private_key(std::span<const std::uint8_t> der) {
  if (EvpPkeyPtr key = read_pkcs8(der)) {
    switch (EVP_PKEY_get_base_id(key.get())) {
      case EVP_PKEY_RSA:
        return rsa_keypair(key.get());
      case EVP_PKEY_ED25519:
        return ed25519_keypair(key.get());
      case EVP_PKEY_EC:
        if (auto k = ec_keypair_of(key.get()))
          return std::move(*k);
        break;
      default:
        break;
    }
  }
  if (auto k = ec_key_from_der(der))
    return std::move(*k);
  return KeyError::unsupported(std::string(kPkcs8Refusal));
}

Result<PrivateKey, KeyError> sec1_private_key(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  EvpPkeyPtr key(d2i_PrivateKey(EVP_PKEY_EC, nullptr, &p, static_cast<long>(der.size())));
  ERR_clear_error();
  if (key) {
    if (auto k = ec_keypair_of(key.get()))
      return std::move(*k);
  }
  if (auto k = ec_key_from_der(der))
    return std::move(*k);
  return KeyError::unsupported(std::string(kSec1Refusal));
}

Result<PrivateKey, KeyError> pkcs1_private_key(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  EvpPkeyPtr key(d2i_PrivateKey(EVP_PKEY_RSA, nullptr, &p, static_cast<long>(der.size())));
  if (!key)
    return KeyError::invalid(openssl_error("cannot read the RSA private key"));
  return rsa_keypair(key.get());
}

// Refusals of the two label readers whose armour failed.
std::string_view pkcs8_refusal() {
  return kPkcs8Refusal;
}
std::string_view sec1_refusal() {
  return kSec1Refusal;
}

}  // namespace qm::ssh::detail
