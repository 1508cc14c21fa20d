/*
 * Covers the texts in which a user keeps a secret key or a recovery code, and the key derived from
 * that code. Writing gives one fixed grouping, while parsing accepts other spellings of the same
 * characters and refuses what is ambiguous or ill-formed. The tables compare parsed bytes with a
 * key or code of counting bytes. The last tests derive a recovery key from code and salt and use
 * it to open a wrapped vault key.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "qm/core/crypto/aad.h"
#include "qm/core/crypto/recovery.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/util/hex.h"

namespace qm::core {
namespace {

using CK = CryptoError::Kind;

// Bytes 00 01 .. 0f; the text was computed with an independent Crockford coder in Python.
constexpr const char* kCountingKeyText = "QM1-000G40-R40M3-0E209-185GR-38E1W";

// Sixteen different bytes, so that one lost, repeated or moved in the conversion changes the
// result.
SecretKey counting_key() {
  std::array<std::uint8_t, 16> bytes{};
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return SecretKey(bytes);
}

// Twenty bytes are 160 bits, exactly 32 characters of 5 bits, so a recovery code has no spare bits
// at its end.
RecoveryCode counting_code() {
  std::array<std::uint8_t, 20> bytes{};
  std::iota(bytes.begin(), bytes.end(), std::uint8_t{0});
  return RecoveryCode(bytes);
}

TEST(SecretKeyTextTest, ShowsTheKeyInGroups) {
  EXPECT_EQ(secret_key_to_text(counting_key()).view(), kCountingKeyText);
  std::array<std::uint8_t, 16> ones{};
  ones.fill(0xff);
  // The key's 128 bits take 26 characters, or 130 bits, and the last two bits are zero. With all
  // key bits set, the last character holds 11100, which is 28 or W, and not Z.
  EXPECT_EQ(secret_key_to_text(SecretKey(ones)).view(), "QM1-ZZZZZZ-ZZZZZ-ZZZZZ-ZZZZZ-ZZZZW");
}

TEST(SecretKeyTextTest, ParsingTable) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
  };
  const Case cases[] = {
      {"as_shown", kCountingKeyText, true},
      {"lower_case", "qm1-000g40-r40m3-0e209-185gr-38e1w", true},
      {"without_hyphens", "QM1000G40R40M30E209185GR38E1W", true},
      {"spaces_and_line_breaks", " QM1 000G40\nR40M3\r\n0E209\t185GR 38E1W ", true},
      {"full_width_spaces", "QM1\u3000000G40\u3000R40M3-0E209-185GR-38E1W\u00a0", true},
      {"o_for_zero_l_for_one", "QM1-OOOG40-R4OM3-OE2O9-L85GR-38ELW", true},
      {"i_for_one", "QM1-000G40-R40M3-0E209-I85GR-38EIW", true},
      {"empty", "", false},
      {"only_separators", " - - ", false},
      {"prefix_missing", "000G40-R40M3-0E209-185GR-38E1W", false},
      {"other_prefix", "QM2-000G40-R40M3-0E209-185GR-38E1W", false},
      {"one_character_too_many", "QM1-000G40-R40M3-0E209-185GR-38E1W0", false},
      {"one_character_too_few", "QM1-000G40-R40M3-0E209-185GR-38E1", false},
      {"contains_u", "QM1-U00G40-R40M3-0E209-185GR-38E1W", false},
      {"last_character_with_low_bit", "QM1-000G40-R40M3-0E209-185GR-38E11", false},
      {"last_character_x", "QM1-000G40-R40M3-0E209-185GR-38E1X", false},
      {"non_ascii_letter", "QM1-000G40-R40M3-0E209-185GR-38E1\u00c9", false},
      {"ill_formed_utf8", "QM1-000G40-R40M3-0E209-185GR-38E1\xff", false},
      // Overlong forms of a hyphen and of a space are no separators.
      {"overlong_hyphen",
       "QM1\xC0\xAD"
       "000G40-R40M3-0E209-185GR-38E1W",
       false},
      {"overlong_space", "QM1-000G40\xC0\xA0R40M3-0E209-185GR-38E1W", false},
      {"three_byte_overlong_space", "QM1-000G40\xE0\x80\xA0R40M3-0E209-185GR-38E1W", false},
      {"surrogate", "QM1-000G40-R40M3-0E209-185GR-38E1W\xED\xA0\x80", false},
  };
  const SecretKey expected = counting_key();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = secret_key_from_text(c.text);
    ASSERT_EQ(r.ok(), c.ok);
    if (r.ok()) {
      // Each accepted spelling must give the very same key, not just any key.
      EXPECT_EQ(hex_encode(r->view()), hex_encode(expected.view()));
    } else {
      // One error kind covers every refusal, whether the prefix, the length or a character is
      // wrong.
      EXPECT_EQ(r.error(), CryptoError(CK::kInvalidSecretKey));
    }
  }
}

TEST(SecretKeyTextTest, EveryKeyRoundTrips) {
  // Takes 16 keys, with fill from 0 to 255 in steps of 17. The cast keeps the low 8 bits of each
  // sum, so the bytes of a key vary: with fill 255 the last one is 8010, stored as 74.
  for (int fill = 0; fill < 256; fill += 17) {
    std::array<std::uint8_t, 16> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i)
      bytes[i] = static_cast<std::uint8_t>(fill * 31 + i * 7);
    const SecretKey key(bytes);
    const auto back = secret_key_from_text(secret_key_to_text(key).view());
    ASSERT_TRUE(back.ok());
    EXPECT_EQ(hex_encode(back->view()), hex_encode(key.view()));
  }
}

TEST(SecretKeyTest, WipeZeroesTheBytes) {
  // The wipe works on the caller's object, so the same key is read again afterwards.
  SecretKey key = counting_key();
  secret_key_wipe(key);
  EXPECT_EQ(hex_encode(key.view()), std::string(32, '0'));
}

TEST(RecoveryCodeTextTest, ShowsEightGroupsOfFour) {
  // A default-made code is all zero bytes, and it is shown at full length, with no leading zeros
  // dropped.
  EXPECT_EQ(recovery_code_to_text(RecoveryCode()).view(),
            "0000-0000-0000-0000-0000-0000-0000-0000");
  EXPECT_EQ(recovery_code_to_text(counting_code()).view(),
            "000G-40R4-0M30-E209-185G-R38E-1W81-24GK");
}

TEST(RecoveryCodeTextTest, ParsingTable) {
  struct Case {
    const char* name;
    const char* text;
    bool ok;
  };
  // There is no prefix here, and the length must be exactly 32 characters once separators are left
  // out. Every last character is possible, as no bits are spare.
  const Case cases[] = {
      {"as_shown", "000G-40R4-0M30-E209-185G-R38E-1W81-24GK", true},
      {"lower_case_no_hyphens", "000g40r40m30e209185gr38e1w8124gk", true},
      {"aliases", "OOOG-4OR4-OM3O-E2O9-L85G-R38E-IW8L-24GK", true},
      {"spaced", "000G 40R4 0M30 E209\n185G R38E 1W81 24GK", true},
      {"thirty_one", "000G-40R4-0M30-E209-185G-R38E-1W81-24G", false},
      {"thirty_three", "000G-40R4-0M30-E209-185G-R38E-1W81-24GK0", false},
      {"contains_u", "U00G-40R4-0M30-E209-185G-R38E-1W81-24GK", false},
      {"empty", "", false},
      {"overlong_hyphen",
       "000G\xC0\xAD"
       "40R4-0M30-E209-185G-R38E-1W81-24GK",
       false},
      {"overlong_space",
       "000G\xC0\xA0"
       "40R4 0M30 E209 185G R38E 1W81 24GK",
       false},
  };
  const RecoveryCode expected = counting_code();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = recovery_code_from_text(c.text);
    ASSERT_EQ(r.ok(), c.ok);
    if (r.ok()) {
      EXPECT_EQ(hex_encode(r->view()), hex_encode(expected.view()));
    } else {
      EXPECT_EQ(r.error(), CryptoError(CK::kInvalidRecoveryCode));
    }
  }
  // Every 32-character text of the alphabet is a code, the all-zero one included.
  EXPECT_TRUE(recovery_code_from_text("00000000000000000000000000000000").ok());
}

// The same code and salt must give the same key again, because the key is derived anew whenever a
// wrap has to be opened.
TEST(RecoveryKeyTest, DependsOnCodeAndSalt) {
  const Bytes salt_a(16, 0xa1);
  const Bytes salt_b(16, 0xb2);
  const RecoveryCode code = counting_code();
  const Key32 a = recovery_key(code, salt_a);
  EXPECT_TRUE(a.equals(recovery_key(code, salt_a)));
  EXPECT_FALSE(a.equals(recovery_key(code, salt_b)));
  EXPECT_FALSE(a.equals(recovery_key(RecoveryCode(), salt_a)));
}

TEST(RecoveryKeyTest, WrapOpensOnlyForItsAccount) {
  const Bytes salt(16, 0x11);
  const RecoveryCode code = counting_code();
  auto vault_key = random_key32();
  ASSERT_TRUE(vault_key.ok());
  const auto wrap = recovery_wrap(salt, "account-a", *vault_key, code);
  ASSERT_TRUE(wrap.ok());
  // The wrap was made from the code and salt, so deriving the key separately shows that these two
  // are enough to recover the vault key.
  const Key32 key = recovery_key(code, salt);
  const auto opened = envelope_open_key(key, aad_vault_key_recovery("account-a"), *wrap);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE(opened->equals(*vault_key));
  // The key is right in both of these calls; only the associated data differs. It ties the wrap to
  // one account and to its use for recovery, so it opens neither for another account nor as the
  // ordinary vault key wrap.
  EXPECT_FALSE(envelope_open_key(key, aad_vault_key_recovery("account-b"), *wrap).ok());
  EXPECT_FALSE(envelope_open_key(key, aad_vault_key("account-a"), *wrap).ok());
}

}  // namespace
}  // namespace qm::core
