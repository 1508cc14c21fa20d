/*
 * Builds JSON text with JsonWriter and the field helpers and compares it, byte for byte, with the
 * text expected. The first tests drive the writer directly with strings, doubles and integers. The
 * later ones go through small record types: to_json_text calls the write_json overload of a
 * record, which opens an object, writes its members in call order through the json_field helpers
 * and closes it. A record that holds other records reaches their overloads in the same way. The
 * last test takes the text as a SecretString instead of a plain string.
 */
#include "qm/core/json/json_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "qm/core/json/json_fields.h"
#include "qm/core/json/json_number.h"
#include "qm/core/json/json_parse.h"

namespace qm::core {
namespace {

// A lone string is a complete JSON text, so no begin or end call is needed. A writer made without
// arguments uses the compact layout.
std::string compact_string(std::string_view text) {
  JsonWriter w;
  w.string(text);
  return w.take();
}

TEST(JsonWriterTest, StringsEscapeOnlyQuotesBackslashesAndControlCharacters) {
  struct Case {
    const char* name;
    // A std::string rather than a character pointer, because one case holds a zero byte that would
    // end a C string early.
    std::string in;
    std::string out;
  };
  const Case kCases[] = {
      {"quote_backslash_newline_tab_0x01", "a\"b\\c\nd\te\x01", R"("a\"b\\c\nd\te\u0001")"},
      {"short_escapes", "\b\f\r", R"("\b\f\r")"},
      {"other_controls_lower_hex", std::string("\x00\x1f\x0b", 3), R"("\u0000\u001f\u000b")"},
      {"slash_and_del_unchanged", "/\x7f", "\"/\x7f\""},
      {"chinese_as_utf8", "已经是最新版本", "\"已经是最新版本\""},
      {"empty", "", "\"\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(compact_string(c.in), c.out);
  }
}

// A whole number keeps its ".0" so that it reads back as a floating-point value and not as an
// integer. The cases pin where the form switches: 1e15 is written with all its digits, 1e16 with
// an exponent, 0.00001 plainly and 1.5e-7 with an exponent. NaN and the infinities have no JSON
// form and become null.
TEST(JsonWriterTest, NumbersTakeTheirShortestExactForm) {
  struct Case {
    const char* name;
    double in;
    const char* out;
  };
  const Case kCases[] = {
      {"half", 0.5, "0.5"},
      {"whole_keeps_fraction", 3.0, "3.0"},
      {"zero", 0.0, "0.0"},
      {"negative_zero", -0.0, "-0.0"},
      {"shortest_round_trip", 0.1 + 0.2, "0.30000000000000004"},
      {"large_takes_exponent", 1e21, "1e21"},
      {"large_with_digits", 1.5e300, "1.5e300"},
      {"sixteen_digits_plain", 1e15, "1000000000000000.0"},
      {"seventeen_digits_exponent", 1e16, "1e16"},
      {"small_plain", 0.00001, "0.00001"},
      {"smaller_takes_exponent", 1.5e-7, "1.5e-7"},
      {"negative", -2.25, "-2.25"},
      {"smallest_subnormal", 5e-324, "5e-324"},
      {"largest", std::numeric_limits<double>::max(), "1.7976931348623157e308"},
      {"nan", std::nan(""), "null"},
      {"infinity", std::numeric_limits<double>::infinity(), "null"},
      {"minus_infinity", -std::numeric_limits<double>::infinity(), "null"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(json_f64_string(c.in), c.out);
    // Whatever the form, a finite value reads back as the same double.
    if (std::isfinite(c.in)) {
      auto back = json_parse(c.out);
      ASSERT_TRUE(back.ok());
      // Zero and negative zero compare equal here, so the sign of -0.0 is held only by the text
      // comparison above.
      EXPECT_EQ(back->get<double>(), c.in);
    }
  }
}

// Both extremes need more than the 53 bits of precision a double has, so passing them through one
// would change their last digits. The largest unsigned value also does not fit a signed 64-bit
// integer.
TEST(JsonWriterTest, IntegerExtremesAreWrittenInFull) {
  JsonWriter w;
  w.begin_array();
  w.i64(std::numeric_limits<std::int64_t>::min());
  w.u64(std::numeric_limits<std::uint64_t>::max());
  w.i64(-1);
  w.u64(0);
  w.end_array();
  EXPECT_EQ(w.take(), "[-9223372036854775808,18446744073709551615,-1,0]");
}

struct Sample {
  std::string name;
  std::optional<std::string> note;
  std::optional<std::int64_t> when;
  std::vector<std::string> tags;
};

// The order of these calls is the order of members in the text. An absent optional is still
// written, as null, so the set of members does not depend on the data.
void write_json(JsonWriter& w, const Sample& s) {
  w.begin_object();
  json_field_string(w, "name", s.name);
  json_field_opt_string(w, "note", s.note);
  json_field_opt_i64(w, "when", s.when);
  json_field_string_list(w, "tags", s.tags);
  w.end_object();
}

struct WithPath {
  std::filesystem::path dir;
  std::optional<std::filesystem::path> backup;
};

// Unlike the other overloads this one can fail, since a path may hold bytes that are not UTF-8.
// QM_TRY leaves at the first bad path, before end_object, so the writer then holds an unfinished
// object and its text must not be used.
JsonWriteResult write_json(JsonWriter& w, const WithPath& p) {
  w.begin_object();
  QM_TRY(json_field_path(w, "dir", p.dir));
  QM_TRY(json_field_opt_path(w, "backup", p.backup));
  w.end_object();
  return {};
}

// Covers the ways a record can hold others: optional, in a list and by key, next to a free JSON
// value.
struct Holder {
  std::optional<Sample> inner;
  std::vector<Sample> list;
  std::map<std::string, Sample> by_name;
  nlohmann::json data;
};

void write_json(JsonWriter& w, const Holder& h) {
  w.begin_object();
  json_field_opt_record(w, "inner", h.inner);
  json_field_list(w, "list", h.list);
  json_field_map(w, "by_name", h.by_name);
  json_field_value(w, "data", h.data);
  w.end_object();
}

TEST(JsonFieldsTest, AbsentOptionalsAreNullAndEmptyContainersStayClosed) {
  const Holder h{std::nullopt, {}, {}, nlohmann::json::object()};
  auto compact = to_json_text(h);
  ASSERT_TRUE(compact.ok());
  EXPECT_EQ(*compact, R"({"inner":null,"list":[],"by_name":{},"data":{}})");
  auto pretty = to_json_text(h, JsonLayout::kPretty);
  ASSERT_TRUE(pretty.ok());
  // Even in the pretty layout an empty list or object stays on one line as [] or {}, with no line
  // break between its brackets.
  EXPECT_EQ(*pretty,
            "{\n  \"inner\": null,\n  \"list\": [],\n  \"by_name\": {},\n  \"data\": {}\n}");

  auto sample = to_json_text(Sample{"n", std::nullopt, std::nullopt, {}});
  ASSERT_TRUE(sample.ok());
  EXPECT_EQ(*sample, R"({"name":"n","note":null,"when":null,"tags":[]})");
}

TEST(JsonFieldsTest, PrettyFormOfAListMemberIsSixLines) {
  JsonWriter w(JsonLayout::kPretty);
  w.begin_object();
  json_field_string_list(w, "tags", std::vector<std::string>{"a", "b"});
  w.end_object();
  EXPECT_EQ(w.take(), "{\n  \"tags\": [\n    \"a\",\n    \"b\"\n  ]\n}");
}

// The pretty layout indents two spaces a level: "t" sits inside the outer object, "inner" and
// "tags", three levels deep, and so gets six spaces.
TEST(JsonFieldsTest, NestedRecordsAndListsInBothLayouts) {
  Holder h;
  h.inner = Sample{"x", "y", -5, {"t"}};
  h.list = {Sample{"a", std::nullopt, 1, {}}};
  h.data = nlohmann::json::array({1, "s"});
  auto compact = to_json_text(h);
  ASSERT_TRUE(compact.ok());
  EXPECT_EQ(*compact,
            R"({"inner":{"name":"x","note":"y","when":-5,"tags":["t"]},)"
            R"("list":[{"name":"a","note":null,"when":1,"tags":[]}],"by_name":{},"data":[1,"s"]})");
  auto pretty = to_json_text(h, JsonLayout::kPretty);
  ASSERT_TRUE(pretty.ok());
  EXPECT_EQ(*pretty, R"({
  "inner": {
    "name": "x",
    "note": "y",
    "when": -5,
    "tags": [
      "t"
    ]
  },
  "list": [
    {
      "name": "a",
      "note": null,
      "when": 1,
      "tags": []
    }
  ],
  "by_name": {},
  "data": [
    1,
    "s"
  ]
})");
}

TEST(JsonFieldsTest, MapsAreWrittenInAscendingByteOrderOfEscapedKeys) {
  // An unordered map gives its keys in no fixed order, so the order expected below has to come
  // from json_write_map. Bytes count as unsigned: "é" starts with 0xC3 and goes after "z" (0x7A),
  // while signed characters would put it first.
  std::unordered_map<std::string, std::string> m;
  for (const char* k : {"b", "a", "", "\xc3\xa9", "z", "q\""})
    m.emplace(k, k);
  JsonWriter w;
  json_write_map(w, m);
  EXPECT_EQ(w.take(),
            "{\"\":\"\",\"a\":\"a\",\"b\":\"b\",\"q\\\"\":\"q\\\"\",\"z\":\"z\","
            "\"\xc3\xa9\":\"\xc3\xa9\"}");
}

TEST(JsonFieldsTest, FreeValuesComeBackWithSortedMembers) {
  // The members are given out of order and the numbers in two kinds, 1.0 and -2, to show that
  // sorting reaches nested objects and that a float stays a float.
  auto body = json_parse(R"({"name":"n","key":"k","tags":["x"],"nested":{"b":1.0,"a":-2}})");
  ASSERT_TRUE(body.ok());
  JsonWriter w;
  w.value(*body);
  EXPECT_EQ(w.take(), R"({"key":"k","name":"n","nested":{"a":-2,"b":1.0},"tags":["x"]})");

  JsonWriter pretty(JsonLayout::kPretty);
  pretty.value(nlohmann::json::parse(R"({"b":[],"a":{"c":null}})"));
  EXPECT_EQ(pretty.take(), "{\n  \"a\": {\n    \"c\": null\n  },\n  \"b\": []\n}");
}

TEST(JsonFieldsTest, PathsMustBeValidUtf8) {
  auto good = to_json_text(WithPath{"/home/é/data", std::nullopt});
  ASSERT_TRUE(good.ok());
  EXPECT_EQ(*good, R"({"dir":"/home/é/data","backup":null})");

  // The byte 0xFF occurs nowhere in UTF-8, and ED A0 80 would encode the surrogate U+D800, which
  // UTF-8 forbids. The first record fails at "dir"; the second gets past it and fails at "backup",
  // so both helpers must pass their error on.
  for (const WithPath& bad : {WithPath{"/tmp/\xff", std::nullopt},
                              WithPath{"/ok", std::filesystem::path("/tmp/\xed\xa0\x80")}}) {
    auto r = to_json_text(bad);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), JsonWriteError::Kind::kInvalidPathUtf8);
    EXPECT_EQ(r.error().message(), "path contains invalid UTF-8 characters");
  }
}

TEST(JsonWriterTest, ZeroingBufferHandsOutTheTextAsSecret) {
  JsonWriter w(JsonLayout::kCompact, JsonBuffer::kZeroing);
  w.begin_object();
  // Long enough to make the buffer grow past its first allocation.
  json_field_string(w, "password", std::string(300, 'p'));
  w.end_object();
  SecretString text = w.take_secret();
  EXPECT_EQ(text.view(), "{\"password\":\"" + std::string(300, 'p') + "\"}");
  // Taking the secret moves the text out of the writer: nothing of the password may still be
  // readable through text().
  EXPECT_TRUE(w.text().empty());

  auto secret = to_json_secret_text(Sample{"s", std::nullopt, std::nullopt, {}});
  ASSERT_TRUE(secret.ok());
  EXPECT_EQ(secret->view(), R"({"name":"s","note":null,"when":null,"tags":[]})");
}

}  // namespace
}  // namespace qm::core
