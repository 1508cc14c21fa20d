/*
 * Checks UTF-8 handling from a single decoding step up to the helpers that repair, count and cut
 * text. A step on bad bytes still reports a length of at least one, which is what lets a loop over
 * arbitrary input reach the end. Lossy decoding puts U+FFFD in place of such bytes, while the
 * cutting helpers pass them through unchanged. Limits differ between the helpers: the prefix
 * counts bytes, the suffix and the shortened form count scalars.
 */
#include "qm/core/util/utf8.h"

#include <gtest/gtest.h>

#include <vector>

namespace qm {
namespace {

using S = Utf8Status;

struct StepCase {
  const char* name;
  std::string_view bytes;
  S status;
  char32_t code;
  // Bytes the step consumes, which can be fewer than the row holds: 80 41 advances by 1 and leaves
  // the A for the next step.
  std::size_t length;
};

// Each row is one step at the start of the bytes; the lengths of ill-formed rows are the
// maximal subparts that one U+FFFD replaces.
const StepCase kSteps[] = {
    {"ascii", "A", S::kScalar, U'A', 1},
    {"nul", std::string_view("\0", 1), S::kScalar, 0, 1},
    {"two_bytes_lowest", "\xC2\x80", S::kScalar, 0x80, 2},
    {"two_bytes_highest", "\xDF\xBF", S::kScalar, 0x7FF, 2},
    {"three_bytes_lowest", "\xE0\xA0\x80", S::kScalar, 0x800, 3},
    {"before_surrogates", "\xED\x9F\xBF", S::kScalar, 0xD7FF, 3},
    {"after_surrogates", "\xEE\x80\x80", S::kScalar, 0xE000, 3},
    {"bom", "\xEF\xBB\xBF", S::kScalar, 0xFEFF, 3},
    {"four_bytes_lowest", "\xF0\x90\x80\x80", S::kScalar, 0x10000, 4},
    {"highest_scalar", "\xF4\x8F\xBF\xBF", S::kScalar, 0x10FFFF, 4},
    {"stray_continuation",
     "\x80"
     "A",
     S::kIllFormed, 0xFFFD, 1},
    {"overlong_nul_c0", "\xC0\x80", S::kIllFormed, 0xFFFD, 1},
    {"overlong_space_c0", "\xC0\xA0", S::kIllFormed, 0xFFFD, 1},
    {"overlong_c1", "\xC1\xBF", S::kIllFormed, 0xFFFD, 1},
    {"overlong_three_bytes", "\xE0\x80\xAF", S::kIllFormed, 0xFFFD, 1},
    {"overlong_four_bytes", "\xF0\x8F\xBF\xBF", S::kIllFormed, 0xFFFD, 1},
    {"high_surrogate", "\xED\xA0\x80", S::kIllFormed, 0xFFFD, 1},
    {"low_surrogate", "\xED\xBF\xBF", S::kIllFormed, 0xFFFD, 1},
    {"above_10ffff_f4", "\xF4\x90\x80\x80", S::kIllFormed, 0xFFFD, 1},
    {"above_10ffff_f5", "\xF5\x80\x80\x80", S::kIllFormed, 0xFFFD, 1},
    {"never_a_lead_ff", "\xFF", S::kIllFormed, 0xFFFD, 1},
    {"continuation_missing",
     "\xE2\x82"
     "A",
     S::kIllFormed, 0xFFFD, 2},
    {"second_of_four_missing",
     "\xF0\x9F"
     "A",
     S::kIllFormed, 0xFFFD, 2},
    {"truncated_two", "\xC3", S::kTruncated, 0xFFFD, 1},
    {"truncated_three", "\xE2\x82", S::kTruncated, 0xFFFD, 2},
    {"truncated_four", "\xF0\x9F\x98", S::kTruncated, 0xFFFD, 3},
    {"truncated_but_overlong", "\xE0\x80", S::kIllFormed, 0xFFFD, 1},
};

// Truncated means that more bytes could still complete the sequence. E2 82 at the end is
// truncated, but E2 82 41 is ill-formed, as 41 cannot continue it; both have length 2. E0 80 is
// ill-formed although it is short, because E0 needs a second byte from A0 to BF.
TEST(Utf8Test, StepsOverWellAndIllFormedBytes) {
  for (const StepCase& c : kSteps) {
    SCOPED_TRACE(c.name);
    const Utf8Step step = utf8_step(c.bytes, 0);
    EXPECT_EQ(step.status, c.status);
    EXPECT_EQ(step.code, c.code);
    EXPECT_EQ(step.length, c.length);
    // Ties the step to the validator: the consumed bytes on their own are valid exactly when the
    // step found a scalar.
    EXPECT_EQ(is_valid_utf8(c.bytes.substr(0, c.length)), c.status == S::kScalar);
  }
}

TEST(Utf8Test, StrictCursorStopsWithoutMoving) {
  Utf8Cursor cursor("a\xC3\xA9\xC0\xAFz");
  EXPECT_EQ(cursor.next(), U'a');
  EXPECT_EQ(cursor.next(), U'\u00E9');
  EXPECT_EQ(cursor.offset(), 3u);
  // The a takes one byte and C3 A9 two, so the cursor stands at 3, on C0. The failed strict read
  // leaves it there, and the caller can still choose to go on lossily.
  EXPECT_EQ(cursor.next(), std::nullopt);
  EXPECT_EQ(cursor.offset(), 3u);
  // C0 can never lead a sequence, so AF is not part of it and takes a second call. After both,
  // strict reading works again.
  EXPECT_EQ(cursor.next_lossy(), kReplacementCharacter);  // C0
  EXPECT_EQ(cursor.next_lossy(), kReplacementCharacter);  // AF
  EXPECT_EQ(cursor.next(), U'z');
  EXPECT_TRUE(cursor.at_end());
  // An empty result means either bad bytes or the end; at_end() tells the two apart.
  EXPECT_EQ(cursor.next(), std::nullopt);
}

TEST(Utf8Test, LossyDecodingReplacesEachMaximalSubpart) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"plain 密钥", "plain 密钥"},
      {"", ""},
      {"\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80", "\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"},
      {"caf\xE9", "caf\uFFFD"},
      {"\xE4\xB8", "\uFFFD"},
      {"\xC0\xAF", "\uFFFD\uFFFD"},
      {"a\x80z", "a\uFFFDz"},
      {"ok\xff\xfe!", "ok\uFFFD\uFFFD!"},
      // The example of the Unicode standard's chapter on conformance: 61 F1 80 80 E1 80 C2 62
      // 80 63 80 BF 64 gives a FFFD FFFD FFFD b FFFD c FFFD FFFD d.
      {"\x61\xF1\x80\x80\xE1\x80\xC2\x62\x80\x63\x80\xBF\x64",
       "a\uFFFD\uFFFD\uFFFDb\uFFFDc\uFFFD\uFFFDd"},
      {"\xED\xA0\x80", "\uFFFD\uFFFD\uFFFD"},
      {"end\xF0\x9F\x98", "end\uFFFD"},
      {"\xF4\x90\x80\x80!", "\uFFFD\uFFFD\uFFFD\uFFFD!"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(lossy_utf8(in), out);
    // Repaired text must pass the strict validator even where the input did not.
    EXPECT_TRUE(is_valid_utf8(lossy_utf8(in)));
  }
  EXPECT_EQ(count_scalars("密钥ab"), 4u);
  // One for the a and one each for ED, A0 and 80: bad bytes count as lossy decoding would replace
  // them.
  EXPECT_EQ(count_scalars("a\xED\xA0\x80"), 4u);
}

TEST(Utf8Test, PrefixEndsOnAScalarBoundary) {
  const std::string_view text = "ab密钥";  // 密 and 钥 take three bytes each
  // A limit of 4 falls inside 密, which fills bytes 2 to 4, so the cut moves back to 2; a limit of
  // 5 ends just behind it.
  const std::pair<std::size_t, std::string_view> cases[] = {
      {0, ""}, {2, "ab"}, {4, "ab"}, {5, "ab密"}, {8, "ab密钥"}, {100, "ab密钥"},
  };
  for (const auto& [max, want] : cases)
    EXPECT_EQ(utf8_prefix(text, max), want) << max;
  // An ill-formed byte is a unit of its own and is kept. The literal is split because b is a hex
  // digit and would be read as part of the escape.
  EXPECT_EQ(utf8_prefix("a\xFF"
                        "b",
                        2),
            "a\xFF");
}

TEST(Utf8Test, SuffixStartsOnAScalarBoundary) {
  const std::string_view text = "ab密钥";
  // The count is in scalars: 2 returns six bytes here.
  const std::pair<std::size_t, std::string_view> cases[] = {
      {0, ""}, {1, "钥"}, {2, "密钥"}, {3, "b密钥"}, {4, "ab密钥"}, {100, "ab密钥"},
  };
  for (const auto& [count, want] : cases)
    EXPECT_EQ(utf8_suffix(text, count), want) << count;
  EXPECT_EQ(utf8_suffix("", 3), "");
}

TEST(Utf8Test, ShortenedKeepsWholeScalarsAndMarksTheCut) {
  const std::string_view text = "ab密钥";
  // The mark is not counted in the limit: 3 gives three scalars and then the mark. At 4 the whole
  // text fits and no mark is added.
  const std::pair<std::size_t, std::string_view> cases[] = {
      {0, "…"}, {1, "a…"}, {3, "ab密…"}, {4, "ab密钥"}, {100, "ab密钥"},
  };
  for (const auto& [count, want] : cases)
    EXPECT_EQ(utf8_shortened(text, count), want) << count;
  // There is nothing to cut, so even a limit of 0 adds no mark.
  EXPECT_EQ(utf8_shortened("", 0), "");
  EXPECT_EQ(utf8_shortened("a\xFF\xFF"
                           "b",
                           2),
            "a\xFF…");
}

TEST(Utf8Test, AppendedScalarsDecodeBackAtEveryLengthBoundary) {
  // The values sit on both sides of each change in length, such as 7F with one byte and 80 with
  // two.
  const std::pair<char32_t, std::size_t> cases[] = {
      {U'\0', 1}, {0x7F, 1},   {0x80, 2},    {0x7FF, 2},
      {0x800, 3}, {0xFFFF, 3}, {0x10000, 4}, {0x10FFFF, 4},
  };
  for (const auto& [code, length] : cases) {
    std::string out;
    utf8_append(out, code);
    ASSERT_EQ(out.size(), length) << std::hex << static_cast<std::uint32_t>(code);
    const Utf8Step step = utf8_step(out, 0);
    EXPECT_EQ(step.status, Utf8Status::kScalar) << std::hex << static_cast<std::uint32_t>(code);
    EXPECT_EQ(static_cast<std::uint32_t>(step.code), static_cast<std::uint32_t>(code));
    EXPECT_EQ(step.length, length);
  }
}

}  // namespace
}  // namespace qm
