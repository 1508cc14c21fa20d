/*
 * Checks the hex, Base64, Crockford Base32 and SHA-256 helpers against fixed inputs and outputs.
 * Encoders are compared with exact text, while decoders also get text that they must refuse with
 * an empty result. Strictness differs by format: hex takes either case, Base64 refuses loose
 * padding and stray bits, and Crockford reads some letters as digits.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qm/core/util/base32.h"
#include "qm/core/util/base64.h"
#include "qm/core/util/hex.h"
#include "qm/core/util/sha256.h"

namespace qm {
namespace {

// A plain literal ends at its first zero byte, so input with a zero inside needs a string_view
// with an explicit length.
std::vector<std::uint8_t> bytes_of(std::string_view s) {
  return {s.begin(), s.end()};
}

TEST(HexTest, EncodesLowerCaseAndDecodesStrictly) {
  EXPECT_EQ(hex_encode(bytes_of(std::string_view("\x00\xff\x10", 3))), "00ff10");
  EXPECT_EQ(hex_decode("00FF10"), bytes_of(std::string_view("\x00\xff\x10", 3)));
  // A lone digit is half a byte and is refused, not padded.
  for (const char* bad : {"0", "0g", "0 ", "zz00"})
    EXPECT_FALSE(hex_decode(bad)) << bad;
}

// Vectors of RFC 4648 section 10.
TEST(Base64Test, StandardAlphabetRoundTripsAndRefusesLooseText) {
  const std::pair<const char*, const char*> kVectors[] = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {"foob", "Zm9vYg=="},
      {"fooba", "Zm9vYmE="},
      {"foobar", "Zm9vYmFy"},
  };
  for (const auto& [plain, encoded] : kVectors) {
    EXPECT_EQ(base64_encode(bytes_of(plain)), encoded);
    EXPECT_EQ(base64_decode(encoded), bytes_of(plain));
  }
  // For "Zh==", Z is 011001 and h is 100001: the first eight bits are the byte of "f", and the
  // four left over are 0001. "Zg==" leaves 0000. Accepting both would give one byte two spellings.
  const char* kBad[] = {"Zg",       // padding missing
                        "Zg===",    // too much padding
                        "Zm9v\n",   // trailing white space
                        "Zm 9v",    // white space inside
                        "Zm9v!",    // trailing text
                        "_-8=",     // URL-safe characters
                        "Zh==",     // non-zero bits after the last full byte
                        "Zm9\x80",  // bytes from 0x80 up are no digits, not even 63
                        "Zm9\xff", "\xc3\xa9m9v", "Zm8=Zm8="};  // padding inside the text
  for (const char* bad : kBad)
    EXPECT_FALSE(base64_decode(bad)) << bad;
}

TEST(Base64Test, UrlSafeAlphabetHasNoPadding) {
  // The 24 bits split into 62, 63, 63, 62, the two values whose characters differ between the
  // alphabets.
  const auto bytes = bytes_of("\xfb\xff\xfe");
  EXPECT_EQ(base64_encode(bytes, Base64Alphabet::kUrlNoPadding), "-__-");
  EXPECT_EQ(base64_decode("-__-", Base64Alphabet::kUrlNoPadding), bytes);
  EXPECT_FALSE(base64_decode("+//+", Base64Alphabet::kUrlNoPadding));
  EXPECT_FALSE(base64_decode("Zg==", Base64Alphabet::kUrlNoPadding));
  EXPECT_FALSE(base64_decode("-__\xbf", Base64Alphabet::kUrlNoPadding));
  EXPECT_FALSE(base64_decode("Zh", Base64Alphabet::kUrlNoPadding));  // bits after the last byte
}

TEST(CrockfordTest, EncodesMostSignificantBitsFirst) {
  // Each character carries five bits, so 20 bytes are 160 bits or 32 characters, and 5 bytes are
  // 40 bits or 8 characters.
  EXPECT_EQ(crockford_encode(std::vector<std::uint8_t>(20, 0)), std::string(32, '0'));
  EXPECT_EQ(crockford_encode(std::vector<std::uint8_t>(5, 0xff)), "ZZZZZZZZ");
  EXPECT_EQ(crockford_encode(bytes_of("\x80")), "G0");  // 10000 000(00)
  // 16 bytes are 26 characters; the last holds three bits in its top bits.
  const std::string sixteen = crockford_encode(std::vector<std::uint8_t>(16, 0xff));
  EXPECT_EQ(sixteen.size(), 26u);
  // 11100 is 28, and W has that value because the alphabet leaves out I, L, O and U.
  EXPECT_EQ(sixteen.back(), 'W');  // 111 followed by two zero bits
}

TEST(CrockfordTest, DecodesWithTheReadingRules) {
  const auto zeros = crockford_decode(std::string(32, '0'));
  ASSERT_TRUE(zeros);
  EXPECT_EQ(*zeros, std::vector<std::uint8_t>(20, 0));
  EXPECT_EQ(crockford_decode("OOOOOOOO"), crockford_decode("00000000"));
  EXPECT_EQ(crockford_decode("ILIL1111"), crockford_decode("11111111"));
  for (const char* bad : {"U0", "a0", "0-0", "0 0"})
    EXPECT_FALSE(crockford_decode(bad)) << bad;
  // Nine bytes are 72 bits and take 15 characters, which hold 75. The decoder has to drop the
  // three filler bits and give back nine bytes.
  const std::vector<std::uint8_t> sample = {0x12, 0x34, 0x56, 0x78, 0x9a, 0xbc, 0xde, 0xf0, 0x01};
  EXPECT_EQ(crockford_decode(crockford_encode(sample)), sample);
}

// FIPS 180-2 examples.
TEST(Sha256Test, HexDigestsOfKnownInputs) {
  EXPECT_EQ(sha256_hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace qm
