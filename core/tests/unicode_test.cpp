#include "qm/core/util/unicode.h"

#include <gtest/gtest.h>

#include "qm/core/util/text.h"

namespace qm {
namespace {

TEST(UnicodeTest, NfkdDecomposesCompatibilityForms) {
  const std::pair<const char*, const char*> kCases[] = {
      {"é", "e\xCC\x81"},      // precomposed e-acute to e + combining acute
      {"\xEF\xAC\x81", "fi"},  // the fi ligature
      {"\xEF\xBC\xA1", "A"},   // full-width A
      {"plain", "plain"},     {"", ""},
  };
  for (const auto& [in, out] : kCases) {
    EXPECT_EQ(nfkd(in), std::optional<std::string>(out)) << in;
    auto secret = nfkd_secret(in);
    ASSERT_TRUE(secret);
    EXPECT_EQ(secret->view(), out);
  }
  EXPECT_FALSE(nfkd("\xC3"));  // truncated sequence
}

TEST(UnicodeTest, FullLowerCaseHandlesContextAndExpansions) {
  const std::pair<const char*, const char*> kCases[] = {
      {"GitHub.COM", "github.com"},
      {"\xC4\xB0", "i\xCC\x87"},  // U+0130 becomes i + combining dot above
      {"ΟΔΟΣ", "οδος"},           // final sigma at the end of a word
      {"ΣΑ", "σα"},               // non-final sigma
      {"Straße", "straße"},       // lower-casing is not case folding
  };
  for (const auto& [in, out] : kCases)
    EXPECT_EQ(to_lower_full(in), out) << in;
}

TEST(UnicodeTest, WhiteSpaceIsTheUnicodeProperty) {
  for (char32_t c : {U'\t', U'\n', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
                     U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
    EXPECT_TRUE(is_white_space(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U'a', U'-', U'\u200B', U'\uFEFF', U'\u180E'})
    EXPECT_FALSE(is_white_space(c)) << static_cast<unsigned>(c);
  EXPECT_EQ(trim_white_space("\u3000 name\t\u00A0"), "name");
  EXPECT_EQ(trim_white_space("  "), "");
  EXPECT_EQ(trim_white_space("a b"), "a b");
}

TEST(UnicodeTest, ValidityAndScalarCounts) {
  EXPECT_TRUE(is_valid_utf8("密钥 key"));
  for (const char* bad : {"\xC3", "\xED\xA0\x80", "\xC0\xAF", "\xFF"})
    EXPECT_FALSE(is_valid_utf8(bad));
  EXPECT_EQ(count_scalars("密钥ab"), 4u);
}

}  // namespace
}  // namespace qm
