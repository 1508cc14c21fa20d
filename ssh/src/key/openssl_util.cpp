// ssh/src/key/openssl_util.cpp — EVP keys from SSH fields. OpenSSL 3.0 cannot complete an RSA
// key from p and q alone, so the CRT exponents are computed here and all of them supplied.
#include "openssl_util.h"

#include <openssl/core_names.h>
#include <openssl/ec.h>
#include <openssl/err.h>
#include <openssl/param_build.h>

#include "qm/ssh/wire.h"

namespace qm::ssh::detail {
namespace {

struct ParamBldFree {
  void operator()(OSSL_PARAM_BLD* p) const { OSSL_PARAM_BLD_free(p); }
};
struct ParamFree {
  void operator()(OSSL_PARAM* p) const { OSSL_PARAM_free(p); }
};
struct PkeyCtxFree {
  void operator()(EVP_PKEY_CTX* p) const { EVP_PKEY_CTX_free(p); }
};
struct MdCtxFree {
  void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};
struct BnCtxFree {
  void operator()(BN_CTX* p) const { BN_CTX_free(p); }
};
struct GroupFree {
  void operator()(EC_GROUP* p) const { EC_GROUP_free(p); }
};
struct PointFree {
  void operator()(EC_POINT* p) const { EC_POINT_free(p); }
};
struct SigFree {
  void operator()(ECDSA_SIG* p) const { ECDSA_SIG_free(p); }
};

EvpPkeyPtr from_params(const char* type, int selection, OSSL_PARAM_BLD* bld) {
  std::unique_ptr<OSSL_PARAM, ParamFree> params(OSSL_PARAM_BLD_to_param(bld));
  if (!params)
    return nullptr;
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      EVP_PKEY_CTX_new_from_name(nullptr, type, nullptr));
  EVP_PKEY* out = nullptr;
  if (!ctx || EVP_PKEY_fromdata_init(ctx.get()) <= 0 ||
      EVP_PKEY_fromdata(ctx.get(), &out, selection, params.get()) <= 0) {
    return nullptr;
  }
  return EvpPkeyPtr(out);
}

int nid_for(std::string_view ssh_curve) {
  if (ssh_curve == "nistp256")
    return NID_X9_62_prime256v1;
  if (ssh_curve == "nistp384")
    return NID_secp384r1;
  if (ssh_curve == "nistp521")
    return NID_secp521r1;
  return NID_undef;
}

}  // namespace

std::string openssl_error(std::string_view fallback) {
  const unsigned long code = ERR_get_error();
  ERR_clear_error();
  if (code == 0)
    return std::string(fallback);
  const char* reason = ERR_reason_error_string(code);
  return reason ? std::string(reason) : std::string(fallback);
}

BnPtr bn_from(std::span<const std::uint8_t> magnitude) {
  return BnPtr(BN_bin2bn(magnitude.data(), static_cast<int>(magnitude.size()), nullptr));
}

SecretBytes bn_bytes(const BIGNUM* n) {
  SecretBytes out(static_cast<std::size_t>(BN_num_bytes(n)));
  BN_bn2bin(n, out.data());
  return out;
}

std::string_view openssl_group_for(std::string_view ssh_curve) {
  if (ssh_curve == "nistp256")
    return "prime256v1";
  if (ssh_curve == "nistp384")
    return "secp384r1";
  if (ssh_curve == "nistp521")
    return "secp521r1";
  return {};
}

std::size_t curve_field_bytes(std::string_view ssh_curve) {
  if (ssh_curve == "nistp256")
    return 32;
  if (ssh_curve == "nistp384")
    return 48;
  if (ssh_curve == "nistp521")
    return 66;
  return 0;
}

EvpPkeyPtr rsa_public(std::span<const std::uint8_t> n, std::span<const std::uint8_t> e) {
  BnPtr bn_n = bn_from(n), bn_e = bn_from(e);
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bn_n || !bn_e || !bld || BN_is_zero(bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, bn_n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, bn_e.get())) {
    return nullptr;
  }
  return from_params("RSA", EVP_PKEY_PUBLIC_KEY, bld.get());
}

EvpPkeyPtr ec_public(std::string_view ssh_curve, std::span<const std::uint8_t> point) {
  const std::string group(openssl_group_for(ssh_curve));
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (group.empty() || !bld ||
      !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group.c_str(), 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size())) {
    return nullptr;
  }
  return from_params("EC", EVP_PKEY_PUBLIC_KEY, bld.get());
}

bool ec_point_valid(std::string_view ssh_curve, std::span<const std::uint8_t> point) {
  EvpPkeyPtr key = ec_public(ssh_curve, point);
  std::unique_ptr<EVP_PKEY_CTX, PkeyCtxFree> ctx(
      key ? EVP_PKEY_CTX_new_from_pkey(nullptr, key.get(), nullptr) : nullptr);
  const bool valid = ctx && EVP_PKEY_public_check(ctx.get()) == 1;
  ERR_clear_error();
  return valid;
}

EvpPkeyPtr rsa_private(const RsaFields& f, std::string* why) {
  BnPtr n = bn_from(f.n), e = bn_from(f.e), d = bn_from(f.d), p = bn_from(f.p), q = bn_from(f.q),
        iqmp = bn_from(f.iqmp);
  BnPtr dmp1(BN_secure_new()), dmq1(BN_secure_new()), p1(BN_secure_new()), q1(BN_secure_new());
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_secure_new());
  if (!n || !e || !d || !p || !q || !iqmp || !dmp1 || !dmq1 || !p1 || !q1 || !ctx) {
    *why = "out of memory";
    return nullptr;
  }
  if (BN_is_zero(p.get()) || BN_is_zero(q.get()) || !BN_sub(p1.get(), p.get(), BN_value_one()) ||
      !BN_sub(q1.get(), q.get(), BN_value_one()) ||
      !BN_mod(dmp1.get(), d.get(), p1.get(), ctx.get()) ||
      !BN_mod(dmq1.get(), d.get(), q1.get(), ctx.get())) {
    *why = openssl_error("invalid RSA key components");
    return nullptr;
  }
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (!bld || !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_D, d.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR1, p.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_FACTOR2, q.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT1, dmp1.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_EXPONENT2, dmq1.get()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_COEFFICIENT1, iqmp.get())) {
    *why = "out of memory";
    return nullptr;
  }
  EvpPkeyPtr key = from_params("RSA", EVP_PKEY_KEYPAIR, bld.get());
  if (!key)
    *why = openssl_error("invalid RSA key components");
  return key;
}

EvpPkeyPtr ec_private(std::string_view ssh_curve, std::span<const std::uint8_t> point,
                      std::span<const std::uint8_t> scalar) {
  const std::string group(openssl_group_for(ssh_curve));
  BnPtr priv = bn_from(scalar);
  std::unique_ptr<OSSL_PARAM_BLD, ParamBldFree> bld(OSSL_PARAM_BLD_new());
  if (group.empty() || !priv || !bld ||
      !OSSL_PARAM_BLD_push_utf8_string(bld.get(), OSSL_PKEY_PARAM_GROUP_NAME, group.c_str(), 0) ||
      !OSSL_PARAM_BLD_push_octet_string(bld.get(), OSSL_PKEY_PARAM_PUB_KEY, point.data(),
                                        point.size()) ||
      !OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_PRIV_KEY, priv.get())) {
    return nullptr;
  }
  return from_params("EC", EVP_PKEY_KEYPAIR, bld.get());
}

std::vector<std::uint8_t> ec_public_point(std::string_view ssh_curve,
                                          std::span<const std::uint8_t> scalar) {
  const int nid = nid_for(ssh_curve);
  if (nid == NID_undef)
    return {};
  std::unique_ptr<EC_GROUP, GroupFree> group(EC_GROUP_new_by_curve_name(nid));
  std::unique_ptr<BN_CTX, BnCtxFree> ctx(BN_CTX_secure_new());
  BnPtr k = bn_from(scalar);
  if (!group || !ctx || !k)
    return {};
  const BIGNUM* order = EC_GROUP_get0_order(group.get());
  if (BN_is_zero(k.get()) || BN_cmp(k.get(), order) >= 0)
    return {};
  std::unique_ptr<EC_POINT, PointFree> pub(EC_POINT_new(group.get()));
  if (!pub || !EC_POINT_mul(group.get(), pub.get(), k.get(), nullptr, nullptr, ctx.get()))
    return {};
  std::vector<std::uint8_t> out(1 + 2 * curve_field_bytes(ssh_curve));
  if (EC_POINT_point2oct(group.get(), pub.get(), POINT_CONVERSION_UNCOMPRESSED, out.data(),
                         out.size(), ctx.get()) != out.size()) {
    return {};
  }
  return out;
}

std::vector<std::uint8_t> evp_sign(EVP_PKEY* key, const EVP_MD* md,
                                   std::span<const std::uint8_t> data, std::string* why) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  std::size_t len = 0;
  if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, md, nullptr, key) <= 0 ||
      EVP_DigestSign(ctx.get(), nullptr, &len, data.data(), data.size()) <= 0) {
    *why = openssl_error("signing failed");
    return {};
  }
  std::vector<std::uint8_t> sig(len);
  if (EVP_DigestSign(ctx.get(), sig.data(), &len, data.data(), data.size()) <= 0) {
    *why = openssl_error("signing failed");
    return {};
  }
  sig.resize(len);
  return sig;
}

bool evp_verify(EVP_PKEY* key, const EVP_MD* md, std::span<const std::uint8_t> data,
                std::span<const std::uint8_t> signature) {
  std::unique_ptr<EVP_MD_CTX, MdCtxFree> ctx(EVP_MD_CTX_new());
  const bool ok = ctx && EVP_DigestVerifyInit(ctx.get(), nullptr, md, nullptr, key) > 0 &&
                  EVP_DigestVerify(ctx.get(), signature.data(), signature.size(), data.data(),
                                   data.size()) == 1;
  ERR_clear_error();
  return ok;
}

std::vector<std::uint8_t> ecdsa_der_to_ssh(std::span<const std::uint8_t> der) {
  const unsigned char* p = der.data();
  std::unique_ptr<ECDSA_SIG, SigFree> sig(
      d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(der.size())));
  if (!sig)
    return {};
  const BIGNUM* r = nullptr;
  const BIGNUM* s = nullptr;
  ECDSA_SIG_get0(sig.get(), &r, &s);
  WireWriter w;
  w.mpint_unsigned(bn_bytes(r).view());
  w.mpint_unsigned(bn_bytes(s).view());
  return w.copy();
}

std::vector<std::uint8_t> ecdsa_ssh_to_der(std::string_view ssh_curve,
                                           std::span<const std::uint8_t> ssh) {
  const std::size_t field = curve_field_bytes(ssh_curve);
  WireReader in(ssh);
  auto r = in.read_mpint(field);
  auto s = r ? in.read_mpint(field) : r;
  if (!r || !s || !in.empty())
    return {};
  std::unique_ptr<ECDSA_SIG, SigFree> sig(ECDSA_SIG_new());
  BIGNUM* br = BN_bin2bn(r->data(), static_cast<int>(r->size()), nullptr);
  BIGNUM* bs = BN_bin2bn(s->data(), static_cast<int>(s->size()), nullptr);
  if (!sig || !br || !bs || !ECDSA_SIG_set0(sig.get(), br, bs)) {
    BN_free(br);
    BN_free(bs);
    return {};
  }
  const int len = i2d_ECDSA_SIG(sig.get(), nullptr);
  if (len <= 0)
    return {};
  std::vector<std::uint8_t> out(static_cast<std::size_t>(len));
  unsigned char* q = out.data();
  i2d_ECDSA_SIG(sig.get(), &q);
  return out;
}

}  // namespace qm::ssh::detail
