#include "qm/core/json/json_members_parse.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/json/json_parse.h"

namespace qm::core {
namespace {

using json = nlohmann::json;

constexpr std::string_view kKeep[] = {"name", "key", "tags", "size", "nested"};

// The quick reading as one value: its texts as strings, its other members as they are. A text
// of the reading is a view of the read text unless it was decoded from escapes.
json value_of(const JsonPlainMembers& read, std::string_view text) {
  json out = json::object();
  for (const JsonPlainMembers::Member& member : read.members()) {
    const bool in_text = member.text && member.text->data() >= text.data() &&
                         member.text->data() + member.text->size() <= text.data() + text.size();
    if (in_text) {
      EXPECT_EQ(member.text->find('\\'), std::string_view::npos) << "an escape left undecoded";
    }
    out[std::string(member.name)] = member.text ? json(std::string(*member.text)) : member.value;
    EXPECT_EQ(read.text(member.name), member.text);
    EXPECT_EQ(read.value(member.name) != nullptr, !member.text);
  }
  return out;
}

std::optional<json> read_members(std::string_view text) {
  const auto read = json_read_members(text, kKeep);
  if (!read)
    return std::nullopt;
  return value_of(*read, text);
}

// What the quick reading must agree with: json_parse takes the text, and each kept member it
// holds is the same value the quick reading holds (and no other member is there).
void expect_agrees_with_parse(std::string_view text, const json& quick) {
  const auto whole = json_parse(text);
  ASSERT_TRUE(whole.ok()) << "taken by the quick reading, refused by json_parse";
  json kept = json::object();
  for (const std::string_view name : kKeep)
    if (const auto found = whole->find(std::string(name)); found != whole->end())
      kept[std::string(name)] = *found;
  EXPECT_EQ(quick, kept);
  // Same kinds as well as equal values: -0 and 0, unsigned and signed integers.
  EXPECT_EQ(quick.dump(), kept.dump());
}

TEST(JsonMembersParseTest, TakesPlainObjectsAndKeepsOnlyTheNamedMembers) {
  const char* const texts[] = {
      R"({"name":"k","key":"sk-abc","notes":"passed over"})",
      " \t\r\n{ \"name\" : \"spaced\" , \"other\" : [1, {\"a\": null}] } \n",
      R"({})",
      R"({"name":"first","name":"last"})",
      R"({"nested":{"b":[true,false,null],"a":{"deep":"x"}},"x":{}})",
      R"({"tags":["a","b",""],"size":0})",
      R"({"size":123456789012345678,"other":-5})",
      R"({"size":-0,"key":-42})",
      R"({"name":"esc \" \\ \/ \b \f \n \r \t end"})",
      R"({"name":"\u00e9\u4e2d\ud83d\ude00\u0000 after nul"})",
      "{\"name\":\"caf\xC3\xA9 \xE4\xB8\xAD \xF0\x9F\x98\x80\"}",
      R"({"na\u006de":"escaped name","other":"\ud800\udc00"})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto quick = read_members(text);
    ASSERT_TRUE(quick.has_value());
    expect_agrees_with_parse(text, *quick);
  }
}

// A reader of many bodies reads them all into one reading: each gives what a reading of its
// own gives and nothing of the one before it, also after a text the reading left alone.
TEST(JsonMembersParseTest, ReadingIntoOneReadingHoldsTheLastTextAlone) {
  const char* const texts[] = {
      R"({"name":"esc \" end","tags":["a"],"size":7,"key":"\u00e9"})",
      R"({"key":"sk-abc"})",
      R"({"name":"x","size":1.5})",
      R"({"nested":{"a":"\u00e9"}})",
      R"({})",
      R"({"name":"plain","key":"k"})",
  };
  JsonPlainMembers reused;
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const auto alone = read_members(text);
    const bool read = json_read_members_into(reused, text, kKeep);
    ASSERT_EQ(read, alone.has_value());
    if (read) {
      EXPECT_EQ(value_of(reused, text), *alone);
    }
  }
}

TEST(JsonMembersParseTest, LeavesEverythingElseToTheFullParser) {
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  const std::string texts[] = {
      // Not JSON.
      "",
      "{",
      R"({"name":"x",})",
      R"({"name" "x"})",
      R"({"name":"x"} trailing)",
      R"({"name":"x"}{})",
      "{\"name\":\"tab\tinside\"}",
      R"({"name":"\x"})",
      R"({"name":"\u12"})",
      R"({"name":"\ud800"})",
      R"({"name":"\udc00"})",
      R"({"name":"\ud800\u0041"})",
      "{\"name\":\"\xC0\xAF\"}",
      "{\"name\":\"\xED\xA0\x80\"}",
      "{\"name\":\"\xE4\xB8\"}",
      "{\"other\":\"\xFF\"}",
      R"({"size":01})",
      R"({"size":-})",
      R"({"size":+1})",
      R"({"other":tru})",
      R"({"other":[1,]})",
      "\xEF\xBB\xBF{}",
      // JSON, but not of the plain kind this reader takes.
      R"([1,2])",
      R"("text")",
      R"({"size":1.5})",
      R"({"size":1e3})",
      R"({"size":1234567890123456789})",
      R"({"other":)" + deep + "}",
  };
  for (const std::string& text : texts) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(read_members(text).has_value());
  }
}

// Every text one byte away from a body, taken or not: whatever the quick reading takes,
// json_parse takes with the same kept members.
TEST(JsonMembersParseTest, AgreesWithTheFullParserOnEveryOneByteChange) {
  const std::string body =
      R"({"key":"sk-\u00e9x","name":"a\"b","nested":{"n":[-1,0,true]},"size":12,"tags":["t"]})";
  const char replacements[] = {'"', '\\', '{', '}', '[', ']',    ',',    ':',    ' ',    '0',
                               '-', 'u',  'e', '.', 'a', '\x01', '\x7f', '\xC3', '\xA9', '\xF0'};
  std::size_t taken = 0;
  for (std::size_t at = 0; at <= body.size(); ++at) {
    std::vector<std::string> variants;
    if (at < body.size()) {
      variants.push_back(body.substr(0, at) + body.substr(at + 1));  // the byte removed
      for (const char c : replacements)
        variants.push_back(body.substr(0, at) + c + body.substr(at + 1));
    }
    for (const char c : replacements)
      variants.push_back(body.substr(0, at) + c + body.substr(at));  // a byte inserted
    for (const std::string& text : variants) {
      SCOPED_TRACE(text);
      if (const auto quick = read_members(text)) {
        ++taken;
        expect_agrees_with_parse(text, *quick);
      }
    }
  }
  EXPECT_GT(taken, 0u);  // changes inside strings keep the text plain JSON
}

}  // namespace
}  // namespace qm::core
