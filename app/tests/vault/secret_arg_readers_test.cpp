// The readers of secret arguments leave no copy of the secret in the call's payload, and a
// payload zeroes every string it still holds when it is released.
#include <gtest/gtest.h>

#include <functional>

#include "qm/app/records/record_arg_readers.h"
#include "qm/app/vault/secret_args.h"
#include "qm/core/json/json_parse.h"
#include "qm/framework/incoming_wipe.h"
#include "qm/testing/wipe_record.h"

namespace qm::app {
namespace {

// At 26 characters this is longer than the small buffer of the common std::string implementations,
// so it exercises heap storage, which the "short" texts of the last test do not.
constexpr std::string_view kMarker = "sk-marker-4f1c9e27d0b83a65";

// What each reader made of the argument, as a text.
using SecretRead = std::function<std::string(const ArgSource&)>;

// The payload is a std::string because it is spliced together at run time, while name and command
// point at literals.
struct SecretReadCase {
  const char* name;
  const char* command;
  std::string payload;
  SecretRead read;
};

// The two halves are joined around the marker as they stand, with no JSON escaping, so the marker
// must hold no quote or backslash.
std::string secret_marked(std::string_view json_before, std::string_view json_after) {
  return std::string(json_before) + std::string(kMarker) + std::string(json_after);
}

// Each case checks both ends: the reader must hand the marker out, and the payload must no longer
// show it. Without the first check, a reader that lost the secret would pass the second.
TEST(SecretArgReadersTest, SecretsLeaveThePayloadWhenRead) {
  const std::vector<SecretReadCase> cases = {
      {"password", "unlock", secret_marked(R"({"password":")", R"("})"),
       [](const ArgSource& s) { return std::string(arg_secret(s, "password")->view()); }},
      {"optional_secret_key", "unlock", secret_marked(R"({"secretKey":")", R"("})"),
       [](const ArgSource& s) { return std::string((*arg_opt_secret(s, "secretKey"))->view()); }},
      {"item_body", "create_item",
       secret_marked(R"({"data":{"name":"n","fields":[{"v":")", R"("}]}})"),
       [](const ArgSource& s) { return arg_item_data(s, "data")->dump(); }},
      {"entry_password", "note_entry_set_password",
       secret_marked(R"({"password":{"kind":"manual","value":")", R"("}})"),
       [](const ArgSource& s) {
         // std::get throws unless the reader chose the manual alternative, so the case also pins
         // how "kind":"manual" is mapped.
         return std::string(
             std::get<ManualPassword>(*arg_new_password(s, "password")).value.view());
       }},
      {"convert_rows", "note_convert",
       secret_marked(R"({"rows":[{"title":"t","password":")", R"("}]})"),
       [](const ArgSource& s) { return (*arg_convert_rows(s, "rows"))[0].password; }},
  };
  for (const SecretReadCase& c : cases) {
    SCOPED_TRACE(c.name);
    Payload payload = core::json_parse(c.payload).value();
    // The reader must run before the payload is dumped below. The result is a copy, as the views
    // inside the lambdas end with the reader's return value.
    const std::string read = c.read(ArgSource{c.command, payload});
    EXPECT_NE(read.find(kMarker), std::string::npos) << read;
    // Dumping the whole tree finds a marker left at any depth, such as inside the rows array.
    EXPECT_EQ(std::get<nlohmann::json>(payload).dump().find(kMarker), std::string::npos)
        << std::get<nlohmann::json>(payload).dump();
  }
}

TEST(SecretArgReadersTest, WrongTypesFailAsThePlainReadersDo) {
  Payload payload = core::json_parse(R"({"password":5,"secretKey":null})").value();
  const ArgSource src{"unlock", payload};
  EXPECT_EQ(arg_secret(src, "password").error().text,
            "invalid args `password` for command `unlock`: invalid type: integer `5`, expected a "
            "string");
  EXPECT_EQ(arg_secret(src, "absent").error().text,
            "invalid args `absent` for command `unlock`: command unlock missing required key "
            "absent");
  // An explicit null is a successful read of no value: the outer result is dereferenced and the
  // inner optional is empty.
  EXPECT_FALSE(arg_opt_secret(src, "secretKey")->has_value());
}

TEST(SecretArgReadersTest, ReleasedPayloadsZeroEveryString) {
  // The record must be in place before the first payload is released and is read only after the
  // inner block has released them all.
  qm::test::WipeRecord wipes;
  constexpr auto kPayload = framework::IncomingBuffer::kPayload;
  {
    // Short texts live in the string's own small buffer, longer ones on the heap; a body is
    // zeroed whole.
    Payload text =
        core::json_parse(R"({"a":"short","b":[{"c":")" + std::string(kMarker) + R"("}]})").value();
    // The move hands the strings on, so they are expected to be counted once, under moved, and not
    // again for text.
    Payload moved = std::move(text);
    Payload body = std::vector<std::uint8_t>(kMarker.begin(), kMarker.end());
    Payload replaced = core::json_parse(R"({"x":"short-two"})").value();
    // Assignment drops the old value while the variable lives on, so "short-two" has to be zeroed
    // here and not only at the end of the block.
    replaced = core::json_parse("{}").value();
  }
  // The marker is counted in moved and in the byte body, which makes 2. "short" is counted in
  // moved and, as a part of "short-two", in replaced, which also makes 2.
  EXPECT_EQ(wipes.held_before(kPayload, kMarker), 2);
  EXPECT_EQ(wipes.held_before(kPayload, "short"), 2);
  EXPECT_EQ(wipes.held_after(kPayload, kMarker), 0);
  EXPECT_EQ(wipes.held_after(kPayload, "short"), 0);
}

}  // namespace
}  // namespace qm::app
