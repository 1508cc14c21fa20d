#include "qm/core/crypto/hkdf.h"

#include <openssl/core_names.h>
#include <openssl/kdf.h>
#include <openssl/params.h>

#include <array>
#include <memory>
#include <new>

namespace qm::core {
namespace {

struct KdfCtxFree {
  void operator()(EVP_KDF_CTX* ctx) const { EVP_KDF_CTX_free(ctx); }
};

// OpenSSL refuses an octet string without bytes (an empty span has no data pointer), so empty
// inputs are handed over as a zero-length view of this.
constexpr std::array<std::uint8_t, kKeySize> kZeros{};

// Runs OpenSSL's HKDF in one mode into a 32-byte key. With valid arguments OpenSSL fails only
// when it cannot allocate, which is reported the way every other allocation failure is.
Key32 run_hkdf(int mode, ByteView key, ByteView salt, std::string_view info) {
  // An absent salt is HashLen zero bytes, the HMAC key an empty one pads to anyway.
  if (salt.empty())
    salt = kZeros;
  if (key.empty())
    key = ByteView(kZeros.data(), 0);
  if (info.empty())
    info = std::string_view(reinterpret_cast<const char*>(kZeros.data()), 0);
  EVP_KDF* kdf = EVP_KDF_fetch(nullptr, "HKDF", nullptr);
  if (!kdf)
    throw std::bad_alloc();
  std::unique_ptr<EVP_KDF_CTX, KdfCtxFree> ctx(EVP_KDF_CTX_new(kdf));
  EVP_KDF_free(kdf);
  if (!ctx)
    throw std::bad_alloc();

  char digest[] = "SHA256";
  OSSL_PARAM params[5];
  OSSL_PARAM* p = params;
  *p++ = OSSL_PARAM_construct_int(OSSL_KDF_PARAM_MODE, &mode);
  *p++ = OSSL_PARAM_construct_utf8_string(OSSL_KDF_PARAM_DIGEST, digest, 0);
  *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_KEY,
                                           const_cast<std::uint8_t*>(key.data()), key.size());
  if (mode == EVP_KDF_HKDF_MODE_EXTRACT_ONLY)
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_SALT,
                                             const_cast<std::uint8_t*>(salt.data()), salt.size());
  else
    *p++ = OSSL_PARAM_construct_octet_string(OSSL_KDF_PARAM_INFO, const_cast<char*>(info.data()),
                                             info.size());
  *p = OSSL_PARAM_construct_end();

  Key32 out;
  if (EVP_KDF_derive(ctx.get(), out.span().data(), kKeySize, params) != 1)
    throw std::bad_alloc();
  return out;
}

}  // namespace

Key32 hkdf_sha256_extract(ByteView salt, ByteView input_key_material) {
  return run_hkdf(EVP_KDF_HKDF_MODE_EXTRACT_ONLY, input_key_material, salt, {});
}

Key32 hkdf_sha256_expand32(const Key32& prk, std::string_view info) {
  return run_hkdf(EVP_KDF_HKDF_MODE_EXPAND_ONLY, prk.view(), {}, info);
}

}  // namespace qm::core
