// ssh/src/key/openssh_format.cpp — OpenSSH's private-key container (PROTOCOL.key). Only one key
// per file, as ssh-keygen writes them. ECDSA P-521 is refused while reading: import refuses it
// with its own text, and the key-folder scan reports the reading error.
#include "openssh_format.h"

#include <openssl/evp.h>
#include <sodium.h>

#include <cstring>

#include "armour.h"
#include "key_types.h"
#include "openssl_util.h"
#include "private_key_access.h"
#include "qm/core/crypto/random.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/secure_memory.h"
#include "qm/ssh/bcrypt_pbkdf.h"
#include "qm/ssh/wire.h"

namespace qm::ssh::detail {
namespace {

constexpr std::string_view kBegin = "-----BEGIN OPENSSH PRIVATE KEY-----";
constexpr std::string_view kEnd = "-----END OPENSSH PRIVATE KEY-----";
constexpr std::string_view kMagic{"openssh-key-v1\0", 15};
constexpr std::size_t kMaxSection = 64 * 1024;
constexpr std::size_t kMaxComment = 4096;
constexpr std::size_t kMaxSalt = 1024;
// bcrypt rounds cost time linearly; a file from elsewhere may not stall the program for hours.
constexpr std::uint32_t kMaxBcryptRounds = 4096;
constexpr std::uint32_t kExportRounds = 16;
constexpr std::size_t kExportSalt = 16;
constexpr std::size_t kLineWidth = 70;

enum class Mode { kCtr, kCbc, kGcm, kChaCha, kNone };

struct CipherSpec {
  std::string_view name;
  std::size_t key_len;
  std::size_t iv_len;
  std::size_t block;
  std::size_t tag_len;
  Mode mode;
  const EVP_CIPHER* (*evp)();
};

const CipherSpec kCiphers[] = {
    {"none", 0, 0, 8, 0, Mode::kNone, nullptr},
    {"aes128-ctr", 16, 16, 16, 0, Mode::kCtr, EVP_aes_128_ctr},
    {"aes192-ctr", 24, 16, 16, 0, Mode::kCtr, EVP_aes_192_ctr},
    {"aes256-ctr", 32, 16, 16, 0, Mode::kCtr, EVP_aes_256_ctr},
    {"aes128-cbc", 16, 16, 16, 0, Mode::kCbc, EVP_aes_128_cbc},
    {"aes192-cbc", 24, 16, 16, 0, Mode::kCbc, EVP_aes_192_cbc},
    {"aes256-cbc", 32, 16, 16, 0, Mode::kCbc, EVP_aes_256_cbc},
    {"aes128-gcm@openssh.com", 16, 12, 16, 16, Mode::kGcm, EVP_aes_128_gcm},
    {"aes256-gcm@openssh.com", 32, 12, 16, 16, Mode::kGcm, EVP_aes_256_gcm},
    {"chacha20-poly1305@openssh.com", 64, 0, 8, 16, Mode::kChaCha, nullptr},
};

const CipherSpec* find_cipher(std::string_view name) {
  for (const auto& c : kCiphers) {
    if (c.name == name)
      return &c;
  }
  return nullptr;
}

struct CipherCtxFree {
  void operator()(EVP_CIPHER_CTX* p) const { EVP_CIPHER_CTX_free(p); }
};

// Runs the cipher over in (encrypting or decrypting) into out; for AEAD modes the tag is written
// to (encrypt) or checked against (decrypt) tag. False when the tag does not verify.
bool run_cipher(const CipherSpec& c, std::span<const std::uint8_t> key_iv, bool encrypt,
                std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                std::span<std::uint8_t> tag) {
  const auto key = key_iv.first(c.key_len);
  const auto iv = key_iv.subspan(c.key_len, c.iv_len);
  if (c.mode == Mode::kChaCha) {
    // OpenSSH's construction: the first 32 key bytes encrypt the payload from block counter 1,
    // block 0 gives the Poly1305 key; sequence number 0 is the nonce.
    const std::uint8_t nonce[8] = {};
    std::uint8_t poly_key[crypto_onetimeauth_poly1305_KEYBYTES];
    ScrubOnExit scrub(poly_key);
    crypto_stream_chacha20(poly_key, sizeof(poly_key), nonce, key.data());
    if (!encrypt &&
        crypto_onetimeauth_poly1305_verify(tag.data(), in.data(), in.size(), poly_key) != 0) {
      return false;
    }
    crypto_stream_chacha20_xor_ic(out.data(), in.data(), in.size(), nonce, 1, key.data());
    if (encrypt)
      crypto_onetimeauth_poly1305(tag.data(), out.data(), out.size(), poly_key);
    return true;
  }
  std::unique_ptr<EVP_CIPHER_CTX, CipherCtxFree> ctx(EVP_CIPHER_CTX_new());
  if (!ctx ||
      EVP_CipherInit_ex(ctx.get(), c.evp(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1) {
    return false;
  }
  EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
  int len = 0;
  if (EVP_CipherUpdate(ctx.get(), out.data(), &len, in.data(), static_cast<int>(in.size())) != 1) {
    return false;
  }
  if (c.mode == Mode::kGcm && !encrypt &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tag.size()),
                          tag.data()) != 1) {
    return false;
  }
  int fin = 0;
  if (EVP_CipherFinal_ex(ctx.get(), out.data() + len, &fin) != 1)
    return false;
  if (c.mode == Mode::kGcm && encrypt &&
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tag.size()),
                          tag.data()) != 1) {
    return false;
  }
  return true;
}

// Copies one type's private fields from the section into out.
WireResult<void> copy_private_fields(KeyType type, WireReader& in, WireWriter& out) {
  auto copy = [&](std::size_t max) -> WireResult<void> {
    QM_TRY_ASSIGN(auto s, in.read_string(max));
    out.string(s);
    return {};
  };
  switch (type) {
    case KeyType::kEd25519: {
      QM_TRY_ASSIGN(auto pk, in.read_string(kMaxKeyField));
      QM_TRY_ASSIGN(auto sk, in.read_string(kMaxKeyField));
      if (pk.size() != 32 || sk.size() != 64)
        return WireError::kBadValue;
      out.string(pk);
      out.string(sk);
      return {};
    }
    case KeyType::kEcdsaP256:
    case KeyType::kEcdsaP384:
      QM_TRY(copy(kMaxKeyField));                                     // curve
      QM_TRY(copy(kMaxKeyField));                                     // Q
      return copy_mpint(in, out, curve_field_bytes(curve_of(type)));  // d
    case KeyType::kRsa:
      for (int i = 0; i < 6; ++i)
        QM_TRY(copy_mpint(in, out, kMaxMpintBytes));  // n, e, d, iqmp, p, q
      return {};
    case KeyType::kDsa:
      for (int i = 0; i < 5; ++i)
        QM_TRY(copy_mpint(in, out, kMaxMpintBytes));  // p, q, g, y, x
      return {};
    case KeyType::kSkEcdsa:
    case KeyType::kSkEd25519: {
      const int before = type == KeyType::kSkEcdsa ? 3 : 2;  // curve, Q, app | pk, app
      for (int i = 0; i < before; ++i)
        QM_TRY(copy(kMaxKeyField));
      QM_TRY_ASSIGN(auto flags, in.read_u8());
      out.u8(flags);
      QM_TRY(copy(kMaxKeyField));  // key handle
      return copy(kMaxKeyField);   // reserved
    }
    default:
      return WireError::kBadValue;
  }
}

struct Section {
  SecretBytes fields;
  std::string comment;
};

// Decodes a plain private section. Unknown key types keep no fields and no comment: the caller
// refuses such a key by its type anyway, and their fields cannot be skipped without knowing them.
Result<Section, KeyError> decode_section(const PublicKey& pub, std::span<const std::uint8_t> plain,
                                         std::size_t block) {
  WireReader in(plain);
  auto c1 = in.read_u32();
  auto c2 = c1 ? in.read_u32() : c1;
  if (!c2)
    return KeyError::invalid("truncated private section");
  if (*c1 != *c2)
    return KeyError::invalid("check bytes differ");
  auto type_name = in.read_text(256);
  if (!type_name)
    return KeyError::invalid("truncated private section");
  if (*type_name != pub.algorithm())
    return KeyError::invalid("private key type differs from public key");
  Section out;
  if (pub.type() == KeyType::kOther)
    return out;
  WireWriter fields;
  if (!copy_private_fields(pub.type(), in, fields)) {
    return KeyError::invalid("malformed " + pub.algorithm() + " private key");
  }
  auto comment = in.read_text(kMaxComment);
  if (!comment)
    return KeyError::invalid("malformed comment");
  // Padding is 1, 2, 3, ... up to the cipher's block size.
  const auto pad = in.rest();
  if (pad.size() >= block)
    return KeyError::invalid("invalid padding");
  for (std::size_t i = 0; i < pad.size(); ++i) {
    if (pad[i] != static_cast<std::uint8_t>(i + 1))
      return KeyError::invalid("invalid padding");
  }
  out.fields = fields.take();
  out.comment = std::string(*comment);
  return out;
}

struct Container {
  std::string cipher;
  std::string kdf;
  std::vector<std::uint8_t> kdf_options;
  PublicKey pub;
  std::span<const std::uint8_t> section;  // with the AEAD tag when the cipher has one
};

Result<Container, KeyError> read_container(std::span<const std::uint8_t> bytes) {
  WireReader in(bytes);
  auto magic = in.read_bytes(kMagic.size());
  if (!magic || as_text(*magic) != kMagic)
    return KeyError::invalid("not an openssh-key-v1 key");
  auto cipher = in.read_text(64);
  auto kdf = cipher ? in.read_text(64) : cipher;
  auto kdf_options = kdf ? in.read_string(kMaxSalt + 64)
                         : WireResult<std::span<const std::uint8_t>>(WireError::kIncomplete);
  auto nkeys = kdf_options ? in.read_u32() : WireResult<std::uint32_t>(WireError::kIncomplete);
  if (!nkeys)
    return KeyError::invalid("truncated key header");
  if (*nkeys != 1)
    return KeyError::invalid("only one key per file is supported");
  auto blob = in.read_string(kMaxKeyBlob);
  if (!blob)
    return KeyError::invalid("truncated public key");
  auto pub = PublicKey::from_blob(*blob);
  if (!pub)
    return KeyError::invalid(pub.error().detail());
  if (pub->type() == KeyType::kEcdsaP521)
    return KeyError::invalid("unsupported curve nistp521");
  const CipherSpec* spec = find_cipher(*cipher);
  const std::size_t tag_len = spec ? spec->tag_len : 0;
  auto section = in.read_string(kMaxSection);
  if (!section)
    return KeyError::invalid("truncated private section");
  auto tag = in.read_bytes(tag_len);
  if (!tag)
    return KeyError::invalid("missing authentication tag");
  if (!in.empty())
    return KeyError::invalid("unexpected data after the key");
  Container c{std::string(*cipher),
              std::string(*kdf),
              {kdf_options->begin(), kdf_options->end()},
              std::move(pub).value(),
              bytes.subspan(static_cast<std::size_t>(section->data() - bytes.data()),
                            section->size() + tag_len)};
  if ((c.cipher == "none") != (c.kdf == "none"))
    return KeyError::invalid("cipher and kdf disagree");
  return c;
}

// Joins the lines of an armoured text between its BEGIN and END lines.
Result<SecretString, KeyError> armour_body(std::string_view text) {
  if (!text.starts_with(kBegin))
    return KeyError::invalid("missing BEGIN line");
  std::string_view rest = text.substr(kBegin.size());
  if (!rest.starts_with('\n') && !rest.starts_with("\r\n"))
    return KeyError::invalid("missing BEGIN line");
  auto body = armour_lines(rest, kEnd);
  if (!body)
    return KeyError::invalid(body.error() == ArmourFault::kNoEndLine
                                 ? "missing END line"
                                 : "unexpected text after END line");
  return std::move(*body);
}

}  // namespace

std::optional<SecretBytes> decode_base64_secret(std::string_view text) {
  auto decoded = base64_decode(text);
  if (!decoded)
    return std::nullopt;
  SecretBytes out(*decoded);
  secure_zero(decoded->data(), decoded->size());
  return out;
}

Result<PrivateKey, KeyError> read_openssh(std::string_view text) {
  QM_TRY_ASSIGN(SecretString body, armour_body(text));
  auto bytes = decode_base64_secret(body.view());
  if (!bytes)
    return KeyError::invalid("invalid base64");
  QM_TRY_ASSIGN(Container c, read_container(bytes->view()));
  if (c.cipher != "none") {
    return PrivateKeyAccess::make_sealed(std::move(c.pub), c.cipher, c.kdf, c.kdf_options,
                                         {c.section.begin(), c.section.end()});
  }
  QM_TRY_ASSIGN(Section s, decode_section(c.pub, c.section, 8));
  PrivateKey key = PrivateKeyAccess::make(std::move(c.pub), std::move(s.fields));
  PrivateKeyAccess::set_comment(key, std::move(s.comment));
  return key;
}

Result<void, KeyError> unseal_openssh(PrivateKey& key, std::string_view passphrase) {
  const auto* sealed = PrivateKeyAccess::sealed(key);
  if (!sealed)
    return {};
  const CipherSpec* spec = find_cipher(sealed->cipher);
  if (!spec || spec->mode == Mode::kNone)
    return KeyError::invalid("unknown cipher " + sealed->cipher);
  if (sealed->kdf != "bcrypt")
    return KeyError::invalid("unknown kdf " + sealed->kdf);
  WireReader opts(sealed->kdf_options);
  auto salt = opts.read_string(kMaxSalt);
  auto rounds = salt ? opts.read_u32() : WireResult<std::uint32_t>(WireError::kIncomplete);
  if (!rounds || !opts.empty() || salt->empty() || *rounds == 0) {
    return KeyError::invalid("invalid bcrypt parameters");
  }
  if (*rounds > kMaxBcryptRounds)
    return KeyError::invalid("bcrypt rounds above 4096");
  const std::size_t body_len = sealed->section.size() - spec->tag_len;
  if (body_len % spec->block != 0)
    return KeyError::invalid("private section not a whole block");

  SecretBytes key_iv(spec->key_len + spec->iv_len);
  if (!bcrypt_pbkdf(as_bytes(passphrase), *salt, *rounds, key_iv.span())) {
    return KeyError::invalid("key derivation failed");
  }
  SecretBytes plain(body_len);
  std::vector<std::uint8_t> tag(sealed->section.end() - spec->tag_len, sealed->section.end());
  const auto cipher_text = std::span(sealed->section).first(body_len);
  if (!run_cipher(*spec, key_iv.view(), false, cipher_text, plain.span(), tag)) {
    return KeyError::wrong_passphrase();
  }
  auto section = decode_section(key.public_key(), plain.view(), spec->block);
  if (!section)
    return KeyError::wrong_passphrase();
  PrivateKeyAccess::unseal(key, std::move(section->fields));
  PrivateKeyAccess::set_comment(key, std::move(section->comment));
  return {};
}

Result<SecretString, KeyError> write_openssh(const PrivateKey& key, std::string_view passphrase) {
  if (key.encrypted())
    return KeyError::invalid("the key is still encrypted");
  if (key.type() == KeyType::kOther)
    return KeyError::invalid("unsupported key type");
  const bool encrypt = !passphrase.empty();
  const CipherSpec& spec = *find_cipher(encrypt ? "aes256-ctr" : "none");

  std::uint8_t check[4];
  if (!core::random_fill(check))
    return KeyError::invalid("random source unavailable");
  WireWriter section;
  section.raw(check);
  section.raw(check);
  section.string(key.public_key().algorithm());
  section.raw(PrivateKeyAccess::fields(key).view());
  section.string(key.comment());
  for (std::uint8_t pad = 1; section.size() % spec.block != 0; ++pad)
    section.u8(pad);

  WireWriter kdf_options;
  SecretBytes sealed_section;
  if (encrypt) {
    std::uint8_t salt[kExportSalt];
    if (!core::random_fill(salt))
      return KeyError::invalid("random source unavailable");
    kdf_options.string(std::span<const std::uint8_t>(salt));
    kdf_options.u32(kExportRounds);
    SecretBytes key_iv(spec.key_len + spec.iv_len);
    if (!bcrypt_pbkdf(as_bytes(passphrase), salt, kExportRounds, key_iv.span())) {
      return KeyError::invalid("key derivation failed");
    }
    sealed_section = SecretBytes(section.size());
    if (!run_cipher(spec, key_iv.view(), true, section.view(), sealed_section.span(), {})) {
      return KeyError::invalid("encryption failed");
    }
  } else {
    sealed_section = section.take();
  }

  WireWriter file;
  file.raw(as_bytes(kMagic));
  file.string(spec.name);
  file.string(encrypt ? std::string_view("bcrypt") : std::string_view("none"));
  file.string(kdf_options.view());
  file.u32(1);
  file.string(key.public_key().blob());
  file.string(sealed_section.view());

  SecretString out;
  out.append(kBegin);
  out.push_back('\n');
  std::string b64 = base64_encode(file.view());
  for (std::size_t at = 0; at < b64.size(); at += kLineWidth) {
    out.append(std::string_view(b64).substr(at, kLineWidth));
    out.push_back('\n');
  }
  secure_zero(b64.data(), b64.size());
  out.append(kEnd);
  out.push_back('\n');
  return out;
}

}  // namespace qm::ssh::detail
