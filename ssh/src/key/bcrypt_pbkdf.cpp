// ssh/src/key/bcrypt_pbkdf.cpp — bcrypt_pbkdf with its own Blowfish. OpenSSL 3 keeps Blowfish in
// the legacy provider only, and the eksblowfish key schedule needs the raw state anyway.
#include "qm/ssh/bcrypt_pbkdf.h"

#include <openssl/evp.h>

#include <array>
#include <cstring>

#include "qm/core/util/secure_memory.h"

namespace qm::ssh {
namespace {

#include "blowfish_tables.inc"

struct Blowfish {
  std::uint32_t p[18];
  std::uint32_t s[4][256];

  // The state is derived from the password, so it is wiped however its scope ends.
  ~Blowfish() { secure_zero(this, sizeof(*this)); }

  void init() {
    std::memcpy(p, kInitialP, sizeof(p));
    std::memcpy(s, kInitialS, sizeof(s));
  }

  std::uint32_t f(std::uint32_t x) const {
    return ((s[0][x >> 24] + s[1][(x >> 16) & 0xff]) ^ s[2][(x >> 8) & 0xff]) + s[3][x & 0xff];
  }

  // Each pass does two rounds, so the halves trade roles instead of places; the crossed assignment
  // at the end is part of the cipher.
  void encipher(std::uint32_t& l, std::uint32_t& r) const {
    std::uint32_t xl = l ^ p[0];
    std::uint32_t xr = r;
    for (int i = 1; i <= 16; i += 2) {
      xr ^= f(xl) ^ p[i];
      xl ^= f(xr) ^ p[i + 1];
    }
    l = xr ^ p[17];
    r = xl;
  }

  // Reads the next 32 bits of data, cycling through it, big-endian.
  static std::uint32_t stream_word(std::span<const std::uint8_t> data, std::size_t& pos) {
    std::uint32_t w = 0;
    for (int i = 0; i < 4; ++i) {
      if (pos >= data.size())
        pos = 0;
      w = (w << 8) | data[pos++];
    }
    return w;
  }

  // P takes 18 * 4 = 72 bytes, so a 64-byte key wraps and its first 8 bytes go in twice. The key
  // must not be empty, since stream_word reads a byte at each step.
  void xor_key_into_p(std::span<const std::uint8_t> key) {
    std::size_t pos = 0;
    for (auto& w : p)
      w ^= stream_word(key, pos);
  }

  // Re-keys P and S by encrypting a running block, mixed with data when data is not empty.
  void refill(std::span<const std::uint8_t> data) {
    std::size_t pos = 0;
    std::uint32_t l = 0, r = 0;
    // l and r carry over from call to call, and each result overwrites the tables the next
    // encipher reads, so P must be filled before S and in index order.
    auto next = [&](std::uint32_t& out_l, std::uint32_t& out_r) {
      if (!data.empty()) {
        l ^= stream_word(data, pos);
        r ^= stream_word(data, pos);
      }
      encipher(l, r);
      out_l = l;
      out_r = r;
    };
    for (int i = 0; i < 18; i += 2)
      next(p[i], p[i + 1]);
    for (auto& box : s) {
      for (int k = 0; k < 256; k += 2)
        next(box[k], box[k + 1]);
    }
  }

  void expand_state(std::span<const std::uint8_t> data, std::span<const std::uint8_t> key) {
    xor_key_into_p(key);
    refill(data);
  }
  void expand0_state(std::span<const std::uint8_t> key) {
    xor_key_into_p(key);
    refill({});
  }
};

constexpr std::size_t kSha512Size = 64;
constexpr std::size_t kHashWords = 8;

// SHA-512 of a and b concatenated.
void sha512(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b,
            std::span<std::uint8_t, kSha512Size> out) {
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned int len = 0;
  EVP_DigestInit_ex(ctx, EVP_sha512(), nullptr);
  EVP_DigestUpdate(ctx, a.data(), a.size());
  EVP_DigestUpdate(ctx, b.data(), b.size());
  EVP_DigestFinal_ex(ctx, out.data(), &len);
  EVP_MD_CTX_free(ctx);
}
constexpr std::size_t kHashSize = kHashWords * 4;

// One bcrypt run: both hashes key the cipher, which then encrypts a fixed text 64 times over. Most
// of the time goes into the 64 double re-keyings, which bcrypt_pbkdf repeats for each round.
void bcrypt_hash(std::span<const std::uint8_t, kSha512Size> sha2pass,
                 std::span<const std::uint8_t, kSha512Size> sha2salt,
                 std::span<std::uint8_t, kHashSize> out) {
  static constexpr char kMagic[] = "OxychromaticBlowfishSwatDynamite";
  Blowfish state;
  state.init();
  state.expand_state(sha2salt, sha2pass);
  for (int i = 0; i < 64; ++i) {
    state.expand0_state(sha2salt);
    state.expand0_state(sha2pass);
  }
  std::array<std::uint32_t, kHashWords> cdata;
  std::size_t pos = 0;
  // kMagic has 33 bytes with its closing zero; the span takes the 32 of text, which make eight
  // words.
  const std::span<const std::uint8_t> magic(reinterpret_cast<const std::uint8_t*>(kMagic),
                                            kHashSize);
  for (auto& w : cdata)
    w = Blowfish::stream_word(magic, pos);
  for (int i = 0; i < 64; ++i) {
    for (std::size_t j = 0; j < kHashWords; j += 2)
      state.encipher(cdata[j], cdata[j + 1]);
  }
  // The words were read big-endian but go out little-endian: 0x01020304 becomes 04 03 02 01.
  // OpenSSH does the same, so reading its key files depends on it.
  for (std::size_t i = 0; i < kHashWords; ++i) {
    out[4 * i + 3] = static_cast<std::uint8_t>(cdata[i] >> 24);
    out[4 * i + 2] = static_cast<std::uint8_t>(cdata[i] >> 16);
    out[4 * i + 1] = static_cast<std::uint8_t>(cdata[i] >> 8);
    out[4 * i + 0] = static_cast<std::uint8_t>(cdata[i]);
  }
  secure_zero(std::span(cdata));
}

}  // namespace

bool bcrypt_pbkdf(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                  std::uint32_t rounds, std::span<std::uint8_t> out) {
  // A refused call thus leaves zeros in out, which are no key: the caller must check the result.
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  if (rounds == 0 || salt.empty() || out.empty() || out.size() > kHashSize * kHashSize) {
    return false;
  }
  // For 48 bytes stride is 2 and amount 24: block 1 fills offsets 0, 2 to 46 and block 2 fills 1,
  // 3 to 47.
  const std::size_t stride = (out.size() + kHashSize - 1) / kHashSize;
  std::size_t amount = (out.size() + stride - 1) / stride;

  std::array<std::uint8_t, kSha512Size> sha2pass, sha2salt;
  std::array<std::uint8_t, kHashSize> block, tmp;
  ScrubOnExit scrub_pass(sha2pass), scrub_salt(sha2salt);
  ScrubOnExit scrub_block(block), scrub_tmp(tmp);
  sha512(password, {}, sha2pass);

  std::size_t left = out.size();
  for (std::uint32_t count = 1; left > 0; ++count) {
    const std::uint8_t count_be[4] = {
        static_cast<std::uint8_t>(count >> 24), static_cast<std::uint8_t>(count >> 16),
        static_cast<std::uint8_t>(count >> 8), static_cast<std::uint8_t>(count)};
    // The counter gives each block its own salt; without it the blocks would be equal.
    sha512(salt, count_be, sha2salt);
    bcrypt_hash(sha2pass, sha2salt, tmp);
    block = tmp;
    // The first hash is already in block, so rounds - 1 more follow, each salted with the SHA-512
    // of the one before it.
    for (std::uint32_t r = 1; r < rounds; ++r) {
      sha512(tmp, {}, sha2salt);
      bcrypt_hash(sha2pass, sha2salt, tmp);
      for (std::size_t j = 0; j < block.size(); ++j)
        block[j] ^= tmp[j];
    }
    // The output bytes are spread across the blocks so that every block counts for each key.
    amount = std::min(amount, left);
    std::size_t i = 0;
    for (; i < amount; ++i) {
      const std::size_t dest = i * stride + (count - 1);
      // For 67 bytes stride is 3 and amount 23: block 2 would reach offset 67, so it stops after
      // 22 bytes. left drops by i, not by amount, and block 3 writes the remaining 22.
      if (dest >= out.size())
        break;
      out[dest] = block[i];
    }
    left -= i;
  }
  return true;
}

}  // namespace qm::ssh
