/*
 * Pins down what the redaction helpers hide and what they leave readable. Free text is checked
 * word by word, member names as a yes-or-no question, JSON trees by which values get replaced, and
 * body excerpts for trimming, JSON detection and length. Accepted and refused inputs stand side by
 * side, so a moved limit fails one named case.
 */
#include "qm/quota/redact.h"

#include <gtest/gtest.h>

namespace qm::quota {
namespace {

TEST(Redact, WordsOfText) {
  struct Case {
    const char* name;
    std::string in;
    std::string want;
  };
  // Forty characters, so it passes the 32-character limit whole, while each 20-character half
  // around the '!' in bang_breaks_token stays under it.
  const std::string token40 = "abcdefghijABCDEFGHIJ0123456789abcdefghij";
  const Case cases[] = {
      {"token_after_word_token", "token " + token40, "token <redacted>"},
      {"email", "mail me at a.b@example.com now", "mail me at <redacted> now"},
      {"at_without_dot", "user@localhost", "user@localhost"},
      {"thirty_one_letters", std::string(31, 'a'), std::string(31, 'a')},
      {"thirty_two_letters", std::string(32, 'a'), "<redacted>"},
      {"bang_breaks_token", token40.substr(0, 20) + "!" + token40.substr(20),
       token40.substr(0, 20) + "!" + token40.substr(20)},
      {"separators_kept", "{\"k\":'" + token40 + "',(x);[y]<z>}",
       "{\"k\":'<redacted>',(x);[y]<z>}"},
      {"equals_does_not_separate", "a=b", "a=b"},
      {"unicode_space_separates", "x\u3000" + token40, "x\u3000<redacted>"},
      {"nbsp_separates", "x\u00a0" + token40, "x\u00a0<redacted>"},
      {"token_chars", "sk-ant_" + std::string(30, 'Z') + "+/=.", "<redacted>"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quota_text_redact(c.in), c.want);
  }
}

TEST(Redact, SensitiveMemberNames) {
  for (const char* name :
       {"token", "access_token", "apiKey", "accountId", "organization_name", "devices", "keyboard",
        "id", "ID", "Email", "session_id", "avatar_url"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(quota_sensitive_key(name));
  }
  // "ids" guards against matching "id" as a mere prefix, and "name" is clear although
  // "organization_name" is not.
  for (const char* name : {"message", "name", "ids", "error", "plan", "code"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(quota_sensitive_key(name));
  }
}

TEST(Redact, JsonValues) {
  using nlohmann::json;
  // A number under a sensitive name becomes a string, while null stays null; members come out
  // sorted because nlohmann::json keeps objects ordered by key.
  EXPECT_EQ(json_dump_lossy(quota_json_redact(
                json::parse(R"({"error":{"message":"bad","user_id":12345,"email":null}})"))),
            R"({"error":{"email":null,"message":"bad","user_id":"<redacted>"}})");
  // An array under a sensitive name is not replaced whole; short strings inside it survive.
  EXPECT_EQ(json_dump_lossy(quota_json_redact(json::parse(R"({"tokens":["a","b"]})"))),
            R"({"tokens":["a","b"]})");
  EXPECT_EQ(json_dump_lossy(quota_json_redact(json::parse(R"({"id":"42","name":"x"})"))),
            R"({"id":"<redacted>","name":"x"})");
  EXPECT_EQ(json_dump_lossy(quota_json_redact(json::parse(R"({"ID":7,"key":true})"))),
            R"({"ID":"<redacted>","key":true})");
}

TEST(Redact, BodyExcerpts) {
  std::string plain;
  while (plain.size() < 300)
    plain += "ab ";
  EXPECT_EQ(quota_body_excerpt(plain), plain.substr(0, 200) + "…");
  // 66 three-byte characters are 198 bytes; the 67th would end at byte 201.
  std::string chinese;
  for (int i = 0; i < 70; ++i)
    chinese += "错";
  EXPECT_EQ(quota_body_excerpt(chinese), chinese.substr(0, 198) + "…");
  EXPECT_EQ(quota_body_excerpt(" \n\t "), "");
  EXPECT_EQ(quota_body_excerpt(R"(  {"b":1, "a":"x@y.z"}  )"), R"({"a":"<redacted>","b":1})");
  EXPECT_EQ(quota_body_excerpt("not json"), "not json");
  // Text after the closing brace makes the whole body invalid JSON, so it is kept as plain text.
  EXPECT_EQ(quota_body_excerpt(R"({"a":1} trailing)"), R"({"a":1} trailing)");
}

}  // namespace
}  // namespace qm::quota
