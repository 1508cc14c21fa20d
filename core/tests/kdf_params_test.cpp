/*
 * Turns KDF parameters into JSON text or a JSON value and reads them back. The reader is strict
 * about form: a missing, repeated or wrongly typed member, or text after the value, fails the
 * whole read. It does not judge whether the numbers are usable for a derivation. The tests compare
 * exact texts, whole parameter sets and two error messages.
 */
#include "qm/core/crypto/kdf_params.h"

#include <gtest/gtest.h>

namespace qm::core {
namespace {

// The text form has the fixed order alg, m_kib, t, p. The value form is an nlohmann object, which
// sorts its keys, so "p" comes before "t" in its dump.
TEST(KdfParamsTest, WritesTheStoredAndValueForms) {
  EXPECT_EQ(kdf_params_to_json(kKdfDefaults), R"({"alg":"argon2id","m_kib":262144,"t":3,"p":4})");
  EXPECT_EQ(kdf_params_to_value(kKdfDefaults).dump(),
            R"({"alg":"argon2id","m_kib":262144,"p":4,"t":3})");
}

TEST(KdfParamsTest, ReadsWhatItWrites) {
  // Each number differs from the defaults, so a reader that fell back to a default would be
  // noticed.
  const KdfParams odd{KdfAlg::kArgon2id, 65536, 1, 16};
  EXPECT_EQ(*kdf_params_from_text(kdf_params_to_json(odd)), odd);
  EXPECT_EQ(*kdf_params_from_json(kdf_params_to_value(odd)), odd);
}

TEST(KdfParamsTest, ReadingTable) {
  struct Case {
    const char* name;
    const char* text;
    std::optional<KdfParams> expected;
  };
  const KdfParams defaults = kKdfDefaults;
  // The numbers must be unsigned 32-bit integers: 4294967295 is read, while 4294967296 (2^32), -1,
  // 3.0 and "262144" are refused. Unknown members are skipped, but a known one given twice fails
  // even when both values agree.
  const Case cases[] = {
      {"stored_form", R"({"alg":"argon2id","m_kib":262144,"t":3,"p":4})", defaults},
      {"white_space_around", " \n{\"alg\":\"argon2id\",\"m_kib\":262144,\"t\":3,\"p\":4}\t ",
       defaults},
      {"other_member_ignored", R"({"alg":"argon2id","m_kib":262144,"t":3,"p":4,"x":[1]})",
       defaults},
      {"array_form", R"(["argon2id",262144,3,4])", defaults},
      // Out of range for a derivation, but reading does not check ranges.
      {"zero_values_read", R"({"alg":"argon2id","m_kib":0,"t":0,"p":0})",
       KdfParams{KdfAlg::kArgon2id, 0, 0, 0}},
      {"u32_max", R"({"alg":"argon2id","m_kib":4294967295,"t":1,"p":1})",
       KdfParams{KdfAlg::kArgon2id, 4294967295u, 1, 1}},
      {"missing_t", R"({"alg":"argon2id","m_kib":262144,"p":4})", std::nullopt},
      {"member_named_twice", R"({"alg":"argon2id","m_kib":262144,"t":3,"t":3,"p":4})",
       std::nullopt},
      {"other_alg", R"({"alg":"argon2i","m_kib":262144,"t":3,"p":4})", std::nullopt},
      {"negative_m_kib", R"({"alg":"argon2id","m_kib":-1,"t":3,"p":4})", std::nullopt},
      {"float_t", R"({"alg":"argon2id","m_kib":262144,"t":3.0,"p":4})", std::nullopt},
      {"over_32_bits", R"({"alg":"argon2id","m_kib":4294967296,"t":3,"p":4})", std::nullopt},
      {"number_as_text", R"({"alg":"argon2id","m_kib":"262144","t":3,"p":4})", std::nullopt},
      {"array_too_short", R"(["argon2id",262144,3])", std::nullopt},
      {"not_an_object", R"("argon2id")", std::nullopt},
      {"trailing_text", R"({"alg":"argon2id","m_kib":262144,"t":3,"p":4} x)", std::nullopt},
      {"not_json", "not json", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = kdf_params_from_text(c.text);
    // Ends the test at a wrong outcome, so that the code below does not read an expected value
    // that is absent.
    ASSERT_EQ(r.ok(), c.expected.has_value());
    if (r.ok()) {
      EXPECT_EQ(*r, *c.expected);
    }
  }
}

// A repeated member has to be noticed while the text is being read, because a parsed nlohmann
// object keeps one value per key and no longer shows the repeat.
TEST(KdfParamsTest, ReaderErrorsNameTheProblem) {
  EXPECT_EQ(kdf_params_from_text(R"({"alg":"argon2id","m_kib":1,"p":4})").error().message(),
            "missing field `t`");
  EXPECT_EQ(kdf_params_from_text(R"({"alg":"argon2id","m_kib":1,"m_kib":1,"t":1,"p":4})")
                .error()
                .message(),
            "duplicate field `m_kib`");
}

}  // namespace
}  // namespace qm::core
