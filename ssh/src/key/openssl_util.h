// ssh/src/key/openssl_util.h — owning handles for the OpenSSL objects of the key code, and the
// construction of EVP keys from SSH key fields. OpenSSL types stay inside ssh/src.
#pragma once

#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/util/secret.h"

namespace qm::ssh::detail {

struct EvpPkeyFree {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
struct BnClearFree {
  void operator()(BIGNUM* p) const { BN_clear_free(p); }
};
using EvpPkeyPtr = std::unique_ptr<EVP_PKEY, EvpPkeyFree>;
using BnPtr = std::unique_ptr<BIGNUM, BnClearFree>;

// The text of OpenSSL's most recent error, or fallback when it queued none; clears the queue.
std::string openssl_error(std::string_view fallback);

BnPtr bn_from(std::span<const std::uint8_t> magnitude);
// Big-endian magnitude of a number, wiped when released.
SecretBytes bn_bytes(const BIGNUM* n);

// OpenSSL's group name for our curve names "nistp256", "nistp384", "nistp521"; empty otherwise.
std::string_view openssl_group_for(std::string_view ssh_curve);
// Bytes of one field element of the curve (32, 48, 66); 0 for an unknown curve.
std::size_t curve_field_bytes(std::string_view ssh_curve);

// Public keys, or null when the fields do not form a key.
EvpPkeyPtr rsa_public(std::span<const std::uint8_t> n, std::span<const std::uint8_t> e);
EvpPkeyPtr ec_public(std::string_view ssh_curve, std::span<const std::uint8_t> point);
// Whether the encoded point is a public key of the curve: a point on it, of the group's order,
// not the point at infinity.
bool ec_point_valid(std::string_view ssh_curve, std::span<const std::uint8_t> point);

struct RsaFields {
  std::span<const std::uint8_t> n, e, d, iqmp, p, q;
};
// A private RSA key from n, e, d, iqmp, p and q, with the CRT exponents computed here; null
// with the reason in *why when OpenSSL refuses the components.
EvpPkeyPtr rsa_private(const RsaFields& f, std::string* why);
// A private EC key from the curve, its public point and scalar; null when they do not fit.
EvpPkeyPtr ec_private(std::string_view ssh_curve, std::span<const std::uint8_t> point,
                      std::span<const std::uint8_t> scalar);
// The uncompressed public point of scalar * G on the curve; empty when the scalar is not in
// [1, order - 1].
std::vector<std::uint8_t> ec_public_point(std::string_view ssh_curve,
                                          std::span<const std::uint8_t> scalar);

// The library's key object of a private key, with the reason when the fields formed none.
struct SigningKey {
  EvpPkeyPtr pkey;
  std::string why;
};

// A signature of data by key with the digest (EVP_sha256() and so on); empty on failure.
std::vector<std::uint8_t> evp_sign(EVP_PKEY* key, const EVP_MD* md,
                                   std::span<const std::uint8_t> data, std::string* why);
bool evp_verify(EVP_PKEY* key, const EVP_MD* md, std::span<const std::uint8_t> data,
                std::span<const std::uint8_t> signature);

// ECDSA signatures between DER (OpenSSL) and the SSH form (mpint r, mpint s).
std::vector<std::uint8_t> ecdsa_der_to_ssh(std::span<const std::uint8_t> der);
// Empty when r or s is not an mpint of the curve (negative, or longer than its field elements
// a sign byte aside) or bytes follow them.
std::vector<std::uint8_t> ecdsa_ssh_to_der(std::string_view ssh_curve,
                                           std::span<const std::uint8_t> ssh);

}  // namespace qm::ssh::detail
