/*
 * Derives keys from a password, a secret key and a salt, and checks both the rules and the bytes.
 * Parameters are checked first; then kdf_master_secret gives a master secret, from which the
 * wrapping and auth keys are derived. Most of these derivations use the cheap parameters, to keep
 * the cost of Argon2 low. HKDF is held to fixed vectors, and the raw Argon2id output to that of
 * the argon2 command-line program.
 */
#include "qm/core/crypto/kdf.h"

#include <gtest/gtest.h>

#include "qm/core/crypto/argon2id.h"
#include "qm/core/crypto/hkdf.h"
#include "qm/core/util/hex.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/program_run.h"

namespace qm::core {
namespace {

using CK = CryptoError::Kind;

using test::kCheapKdf;

SecretKey secret_key_of(std::uint8_t fill) {
  std::array<std::uint8_t, 16> bytes{};
  bytes.fill(fill);
  return SecretKey(bytes);
}

// The characters themselves are the salt bytes; nothing is decoded, so the length of the text is
// the length of the salt.
Bytes salt_of(std::string_view text) {
  return Bytes(text.begin(), text.end());
}

std::string master_hex(std::string_view password, const SecretKey& sk, const Bytes& salt,
                       const KdfParams& params = kCheapKdf) {
  // A function that returns a value cannot use ASSERT_TRUE, so a failure is recorded and an empty
  // string returned. Two failed derivations would then compare equal, but the test has already
  // failed by that point.
  auto secret = kdf_master_secret(password, sk, salt, params);
  EXPECT_TRUE(secret.ok());
  return secret.ok() ? hex_encode(secret->prk().view()) : std::string();
}

TEST(KdfParamsCheckTest, RangesAndCapsAreCheckedBeforeAnyWork) {
  struct Case {
    const char* name;
    KdfParams params;
    // No value means that the memory available is not known and only the fixed limits apply.
    std::optional<std::uint64_t> available_kib;
    bool ok;
  };
  // The cases sit on both sides of each limit: memory from 65536 KiB (64 MiB) to 4194304 KiB (4
  // GiB), 1 to 64 passes and 1 to 16 lanes. Available memory is a further upper limit that may be
  // met exactly: 262144 KiB passes with 262144 available and fails with 262143.
  const Case cases[] = {
      {"defaults", kKdfDefaults, std::nullopt, true},
      {"memory_at_minimum", {KdfAlg::kArgon2id, 65536, 1, 1}, std::nullopt, true},
      {"memory_one_below_minimum", {KdfAlg::kArgon2id, 65535, 1, 1}, std::nullopt, false},
      {"zero_passes", {KdfAlg::kArgon2id, 65536, 0, 1}, std::nullopt, false},
      {"zero_lanes", {KdfAlg::kArgon2id, 65536, 1, 0}, std::nullopt, false},
      {"sixteen_lanes", {KdfAlg::kArgon2id, 65536, 1, 16}, std::nullopt, true},
      {"seventeen_lanes", {KdfAlg::kArgon2id, 65536, 1, 17}, std::nullopt, false},
      {"memory_at_cap", {KdfAlg::kArgon2id, 4194304, 1, 1}, std::nullopt, true},
      {"memory_over_cap", {KdfAlg::kArgon2id, 4194305, 1, 1}, std::nullopt, false},
      {"memory_at_u32_max", {KdfAlg::kArgon2id, 0xFFFFFFFFu, 1, 1}, std::nullopt, false},
      {"passes_at_cap", {KdfAlg::kArgon2id, 65536, 64, 1}, std::nullopt, true},
      {"passes_over_cap", {KdfAlg::kArgon2id, 65536, 65, 1}, std::nullopt, false},
      {"memory_over_available", {KdfAlg::kArgon2id, 262144, 3, 4}, 262143, false},
      {"memory_equal_to_available", {KdfAlg::kArgon2id, 262144, 3, 4}, 262144, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = kdf_params_check(c.params, c.available_kib);
    EXPECT_EQ(r.ok(), c.ok);
    if (!r.ok()) {
      EXPECT_EQ(r.error(), CryptoError(CK::kInvalidKdfParams));
    }
  }
}

TEST(KdfTest, RefusedParametersFailTheDerivation) {
  const SecretKey sk = secret_key_of(1);
  // Far over the cap: refused at once, without Argon2 trying to take 16 GiB.
  for (const KdfParams& params :
       {KdfParams{KdfAlg::kArgon2id, 0xFFFFFFFFu, 1, 1}, KdfParams{KdfAlg::kArgon2id, 65535, 1, 1},
        KdfParams{KdfAlg::kArgon2id, 65536, 1, 17}}) {
    // The salt has 16 bytes, long enough for Argon2, so the parameters are the only reason for the
    // refusal.
    const auto r = kdf_master_secret("pw", sk, salt_of("saltsaltsaltsalt"), params);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), CryptoError(CK::kInvalidKdfParams));
  }
}

// Argon2 needs a salt of at least 8 bytes and "short" has 5. The parameters themselves are good,
// so this failure comes from the hash and is reported as the same error kind.
TEST(KdfTest, ShortSaltIsRefusedByArgon2) {
  const auto r = kdf_master_secret("pw", secret_key_of(1), salt_of("short"), kCheapKdf);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), CryptoError(CK::kInvalidKdfParams));
}

// The password has to be normalized before it is hashed. Composing accents would be enough for the
// first pair; the full-width letters become ASCII only under compatibility normalization.
TEST(KdfTest, EquivalentUnicodeFormsDeriveTheSameSecret) {
  const SecretKey sk = secret_key_of(7);
  const Bytes salt = salt_of("0123456789abcdef");
  // U+00E9 against U+0065 U+0301; full-width "Ｐａｓｓ" against ASCII.
  EXPECT_EQ(master_hex("caf\u00e9", sk, salt), master_hex("cafe\u0301", sk, salt));
  EXPECT_EQ(master_hex("\uff30\uff41\uff53\uff53", sk, salt), master_hex("Pass", sk, salt));
}

TEST(KdfTest, AnotherSecretKeyOrSaltGivesAnUnrelatedSecret) {
  const Bytes salt = salt_of("0123456789abcdef");
  // Each comparison below changes one input and keeps the others, so a derivation that left out
  // the secret key or the salt would give equal texts.
  const std::string base = master_hex("correct horse", secret_key_of(1), salt);
  EXPECT_NE(base, master_hex("correct horse", secret_key_of(2), salt));
  EXPECT_NE(base, master_hex("correct horse", secret_key_of(1), salt_of("fedcba9876543210")));
}

// Both keys come from one master secret and must still differ, so that the auth key does not
// reveal the wrapping key. Deriving again from the same secret must repeat the key, or data
// wrapped earlier could not be opened.
TEST(KdfTest, WrappingAndAuthKeysDifferAndAreStable) {
  auto secret = kdf_master_secret("pw", secret_key_of(3), salt_of("0123456789abcdef"), kCheapKdf);
  ASSERT_TRUE(secret.ok());
  const Key32 wrap = kdf_wrapping_key(*secret);
  const Key32 auth = kdf_auth_key(*secret);
  EXPECT_FALSE(wrap.equals(auth));
  EXPECT_TRUE(wrap.equals(kdf_wrapping_key(*secret)));
}

// PRK in full and the first 32 bytes of the OKM. RFC 5869 test cases 1 and 3 (no salt, which
// means 32 zero bytes, and no info), and an empty input key material, whose values Python's
// hmac module gives.
TEST(HkdfTest, MatchesThePublishedVectors) {
  const struct {
    const char* name;
    Bytes ikm;
    const char* salt;
    const char* info;
    const char* prk;
    const char* okm;
  } kCases[] = {
      {"rfc_case_1", Bytes(22, 0x0b), "000102030405060708090a0b0c", "f0f1f2f3f4f5f6f7f8f9",
       "077709362c2e32df0ddc3f0dc47bba6390b6c73bb50f9c3122ec844ad7c2b3e5",
       "3cb25f25faacd57a90434f64d0362f2a2d2d0a90cf1a5a4c5db02d56ecc4c5bf"},
      {"rfc_case_3_empty_salt_and_info", Bytes(22, 0x0b), "", "",
       "19ef24a32c717b167f33a91d6f648bdf96596776afdb6377ac434c1c293ccb04",
       "8da4e775a563c18f715f802a063c5a31b8a11f5c5ee1879ec3454e5f3c738d2d"},
      {"empty_input_key_material", Bytes(), "000102030405060708090a0b0c", "",
       "90a33d186b940bac8a4e69efce8b74ba4c718640140d54d853b5e30ed8d7706b",
       "5cc2232b461e4dfef6a6a02b071392ce5b889632cc3adc397bd0adbe75bcac0b"},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    // An empty hex text decodes to no bytes, which is how the cases without salt or info are
    // given.
    const Bytes salt = *hex_decode(c.salt);
    const Bytes info = *hex_decode(c.info);
    const Key32 prk = hkdf_sha256_extract(salt, c.ikm);
    EXPECT_EQ(hex_encode(prk.view()), c.prk);
    // The info is arbitrary bytes, so it is passed with its length and not as a C string.
    // Expansion starts from the PRK computed above, so an error in the extract step shows in both
    // comparisons.
    const Key32 okm = hkdf_sha256_expand32(
        prk, std::string_view(reinterpret_cast<const char*>(info.data()), info.size()));
    EXPECT_EQ(hex_encode(okm.view()), c.okm);
  }
}

// The Argon2id output must be the bytes the reference `argon2` program computes.
void expect_same_as_argon2_program(const std::string& password, const std::string& salt,
                                   const KdfParams& params) {
  QM_REQUIRE_PROGRAM("argon2");
  const auto ours = argon2id_hash(as_bytes(password), salt_of(salt), params);
  ASSERT_TRUE(ours.ok());
  // The program takes the salt as an argument and reads the password from its standard input. The
  // option -k gives memory in KiB, where -m would allow only powers of two; -l 32 asks for the
  // length of our key, and -r prints just the hash as hex.
  const auto theirs = test::run_program(
      {"argon2", salt, "-id", "-t", std::to_string(params.t), "-k", std::to_string(params.m_kib),
       "-p", std::to_string(params.p), "-l", "32", "-r"},
      {}, password);
  ASSERT_EQ(theirs.exit_code, 0) << theirs.err;
  // The program ends its output with a line break, which is added to our side.
  EXPECT_EQ(hex_encode(ours->view()) + "\n", theirs.out);
}

TEST(Argon2idTest, CheapParametersMatchTheArgon2Program) {
  // The accented letter is two bytes in UTF-8. Both sides get the same bytes, since argon2id_hash
  // is called directly here, without the steps of kdf_master_secret.
  expect_same_as_argon2_program("p\u00e4ssword", "somesalt1234", {KdfAlg::kArgon2id, 65536, 1, 2});
}

// The blocks live in whole 2 MiB pages: a size that ends inside one must give the same bytes.
TEST(Argon2idTest, MemoryThatIsNotWholeHugePagesMatchesTheArgon2Program) {
  // 65540 KiB is 32 pages of 2048 KiB and 4 KiB more. Argon2 rounds memory down to a multiple of
  // four blocks per lane; with one lane 65540 is already such a multiple, so the odd end is really
  // used.
  expect_same_as_argon2_program("password", "somesalt1234", {KdfAlg::kArgon2id, 65540, 1, 1});
}

TEST(Argon2idTest, DefaultParametersMatchTheArgon2Program) {
  expect_same_as_argon2_program("correct horse battery staple", "quivermarsh-salt", kKdfDefaults);
}

}  // namespace
}  // namespace qm::core
