/*
 * Checks the argument readers without a dispatcher: each reader gets a command name, a payload and
 * a key, and either its value or its exact failure text is compared. Readers return different
 * types, so shown() turns any value into text, outcome() chooses between value and failure, and
 * reader() wraps both in one callable type. That lets a single table hold all JSON cases. A
 * separate test covers payloads made of bytes.
 */
#include "qm/app/command/arg_readers.h"

#include <gtest/gtest.h>

#include <functional>

#include "qm/app/repos/repo_vocabulary.h"
#include "qm/app/shell/shortcut_vocabulary.h"
#include "qm/core/json/json_parse.h"

namespace qm::app {
namespace {

// The order of the branches matters. Text must be caught before the final loop, which would take
// it for a list of characters, and bool before the integers, since bool is an integral type and
// would print as 1. An optional unwraps itself and calls shown() again, so an optional list ends
// up in the loop.
template <class T>
std::string shown(const T& v) {
  if constexpr (std::is_same_v<T, std::string>)
    return "\"" + v + "\"";
  else if constexpr (std::is_same_v<T, bool>)
    return v ? "true" : "false";
  else if constexpr (std::is_same_v<T, nlohmann::json>)
    return v.dump();
  else if constexpr (std::is_enum_v<T>)
    return std::string(json_enum_text(v));
  else if constexpr (std::is_integral_v<T>)
    return std::to_string(v);
  else if constexpr (requires { v.has_value(); })
    return v ? shown(*v) : "none";
  else {
    // Each element is followed by a comma, the last one too, so a list of a and b reads ["a","b",]
    // and an empty one [].
    std::string out = "[";
    for (const auto& e : v)
      out += shown(e) + ",";
    return out + "]";
  }
}

// Text values come out in quotes and failures without them, so a value can never pass for a
// failure or for the word none.
template <class T>
std::string outcome(const ArgResult<T>& r) {
  return r.ok() ? shown(*r) : r.error().text;
}

using Reader = std::function<std::string(const ArgSource&)>;

// The reader function is a template argument, so functions with different result types all become
// the same Reader type and fit in one table.
template <auto Fn>
Reader reader(std::string_view key) {
  // The key is kept as a view, so its text must outlive the reader; the string literals passed
  // here do.
  return [key](const ArgSource& s) { return outcome(Fn(s, key)); };
}

// The expected text is either the value as shown() writes it or the full failure message, and the
// case name appears in the trace when a check fails.
struct Case {
  const char* name;
  const char* command;
  Reader read;
  const char* payload;
  std::string expected;
};

// The texts are compared in full, since they are what the caller gets to read.
TEST(ArgReadersTest, ReadersGiveValuesOrTheirExactFailureTexts) {
  // Absent and null are the same for an optional reader but give different failures for a required
  // one. The number cases sit on the borders: 2147483648 is one above the largest i32 and
  // 9223372036854775808 one above the largest i64, while the largest i64 and u64 still pass. A
  // whole number written as 1.0 is refused, because its JSON type decides. Item data accepts null
  // but not a missing key.
  const Case kCases[] = {
      {"missing_required", "get_item", reader<arg_string>("id"), "{}",
       "invalid args `id` for command `get_item`: command get_item missing required key id"},
      {"optional_absent", "list_items", reader<arg_opt_string>("itemType"), "{}", "none"},
      {"optional_null", "list_items", reader<arg_opt_string>("itemType"), R"({"itemType":null})",
       "none"},
      {"optional_wrong_type", "list_items", reader<arg_opt_string>("itemType"), R"({"itemType":5})",
       "invalid args `itemType` for command `list_items`: invalid type: integer `5`, expected a "
       "string"},
      {"required_null", "copy_text", reader<arg_string>("text"), R"({"text":null})",
       "invalid args `text` for command `copy_text`: invalid type: null, expected a string"},
      {"bool_from_number", "pause_shortcuts", reader<arg_bool>("paused"), R"({"paused":1})",
       "invalid args `paused` for command `pause_shortcuts`: invalid type: integer `1`, expected "
       "a boolean"},
      {"bool_from_text", "pause_shortcuts", reader<arg_bool>("paused"), R"({"paused":"true"})",
       "invalid args `paused` for command `pause_shortcuts`: invalid type: string \"true\", "
       "expected a boolean"},
      {"enum_capital", "repo_run", reader<arg_enum<Op>>("op"), R"({"op":"Pull"})",
       "invalid args `op` for command `repo_run`: unknown variant `Pull`, expected one of "
       "`clone`, `pull`, `fetch`"},
      {"enum_unit_object", "repo_run", reader<arg_enum<Op>>("op"), R"({"op":{"pull":null}})",
       "pull"},
      {"enum_two_values", "set_shortcut", reader<arg_enum<shell::Which>>("which"),
       R"({"which":"menu"})",
       "invalid args `which` for command `set_shortcut`: unknown variant `menu`, expected "
       "`panel` or `lock`"},
      {"usize_negative", "note_entry_move", reader<arg_usize>("to"), R"({"to":-1})",
       "invalid args `to` for command `note_entry_move`: invalid value: integer `-1`, expected "
       "usize"},
      {"usize_float", "note_entry_move", reader<arg_usize>("to"), R"({"to":1.0})",
       "invalid args `to` for command `note_entry_move`: invalid type: floating point `1.0`, "
       "expected usize"},
      {"i32_over", "webapp_move", reader<arg_i32>("delta"), R"({"delta":2147483648})",
       "invalid args `delta` for command `webapp_move`: invalid value: integer `2147483648`, "
       "expected i32"},
      {"i32_negative", "webapp_move", reader<arg_i32>("delta"), R"({"delta":-1})", "-1"},
      {"opt_i64_null", "admin_update_user", reader<arg_opt_i64>("quotaBytes"),
       R"({"quotaBytes":null})", "none"},
      {"opt_i64_max", "admin_update_user", reader<arg_opt_i64>("quotaBytes"),
       R"({"quotaBytes":9223372036854775807})", "9223372036854775807"},
      {"opt_i64_over", "admin_update_user", reader<arg_opt_i64>("quotaBytes"),
       R"({"quotaBytes":9223372036854775808})",
       "invalid args `quotaBytes` for command `admin_update_user`: invalid value: integer "
       "`9223372036854775808`, expected i64"},
      {"u64_max", "ssh_confirm_answer", reader<arg_u64>("id"), R"({"id":18446744073709551615})",
       "18446744073709551615"},
      {"opt_list_empty", "repo_run", reader<arg_opt_string_list>("ids"), R"({"ids":[]})", "[]"},
      {"opt_list_null", "repo_run", reader<arg_opt_string_list>("ids"), R"({"ids":null})", "none"},
      {"opt_list_bad_element", "repo_run", reader<arg_opt_string_list>("ids"), R"({"ids":["a",1]})",
       "invalid args `ids` for command `repo_run`: invalid type: integer `1`, expected a string"},
      {"list_not_array", "file_scan", reader<arg_string_list>("paths"), R"({"paths":"a"})",
       "invalid args `paths` for command `file_scan`: invalid type: string \"a\", expected a "
       "sequence"},
      {"item_data_null", "create_item", reader<arg_item_data>("data"), R"({"data":null})", "null"},
      {"item_data_missing", "create_item", reader<arg_item_data>("data"), "{}",
       "invalid args `data` for command `create_item`: command create_item missing required key "
       "data"},
      {"payload_not_object_required", "get_item", reader<arg_string>("id"), "null",
       "invalid args `id` for command `get_item`: command get_item missing required key id"},
      {"payload_not_object_optional", "list_items", reader<arg_opt_string>("itemType"), "[1]",
       "none"},
      {"empty_text_is_a_text", "group_create", reader<arg_string>("name"), R"({"name":""})",
       "\"\""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    auto payload = core::json_parse(c.payload);
    // The payload must parse before it is dereferenced; a failure here means a mistake in the
    // table, not in a reader.
    ASSERT_TRUE(payload.ok());
    Payload p = *payload;
    EXPECT_EQ(c.read(ArgSource{c.command, p}), c.expected);
  }
}

// A body of bytes has no keys at all. Unlike a JSON payload that is not an object, where an
// optional reader answers none, it makes the optional reader fail as well.
TEST(ArgReadersTest, ByteBodyFailsEveryReader) {
  Payload bytes = std::vector<std::uint8_t>{1, 2};
  const ArgSource src{"get_item", bytes};
  const std::string expected =
      "invalid args `id` for command `get_item`: command get_item expected a value for key id "
      "but the IPC call used a bytes payload";
  EXPECT_EQ(arg_string(src, "id").error().text, expected);
  EXPECT_EQ(arg_opt_string(src, "id").error().text, expected);
}

}  // namespace
}  // namespace qm::app
