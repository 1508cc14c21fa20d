// The raw request of a watermarked copy: the byte body taken whatever its length, the suggested
// name decoded from "x-qm-name" and made safe to offer in a save dialog, and a JSON payload
// refused, through the dispatcher as a page would call it.
#include "qm/app/command/raw_request.h"

#include <gtest/gtest.h>

#include "qm/app/command/invoke.h"
#include "qm/app/program/headless_adapters.h"

namespace qm::app {

namespace {

// Answers what a save dialog would be given: the suggested name and the body's length.
Result<std::string, CmdError> test_save_copy(const Call& call) {
  QM_TRY_ASSIGN(const SaveCopyRequest request, read_save_copy_request(call));
  return request.name + "|" + std::to_string(request.bytes.size());
}

constexpr std::array kRawRequestCommands = {
    command<"file_save_copy", Mode::kPool, &test_save_copy, RawRequestParam>(),
};

class RawRequestTest : public ::testing::Test {
 protected:
  HeadlessBackend backend{make_command_table<kRawRequestCommands>()};
};

std::string json_text(std::string_view text) {
  return nlohmann::json(std::string(text)).dump();
}

TEST_F(RawRequestTest, SuggestedNameFromTheHeader) {
  struct Case {
    const char* name;
    std::optional<std::string> header;
    std::string suggested;
  };
  const Case kCases[] = {
      {"no_header", std::nullopt, "副本.jpg"},
      {"plain_ascii", "photo.jpg", "photo.jpg"},
      {"chinese_percent_encoded", "%E8%BA%AB%E4%BB%BD%E8%AF%81.jpg", "身份证.jpg"},
      {"lower_case_hex", "%e8%ba%ab.jpg", "身.jpg"},
      {"incomplete_escape_literal", "a%2", "a%2"},
      {"non_hex_escape_literal", "%ZZ.jpg", "%ZZ.jpg"},
      {"lone_percent_at_end", "50%", "50%"},
      {"invalid_utf8_replaced", "%FF.jpg", "\xEF\xBF\xBD.jpg"},
      {"two_encoded_spaces", "%20%20", "副本.jpg"},
      {"empty_header", "", "副本.jpg"},
      {"surrounding_blanks_kept", "%20a.jpg%20", " a.jpg "},
      {"tab_is_usable_text", "a\tb.jpg", "ab.jpg"},
      {"raw_non_ascii_byte", "\xE8\xBA\xAB.jpg", "副本.jpg"},
      {"raw_line_break", "a\nb.jpg", "副本.jpg"},
      // The name is only a suggestion for the dialog, yet it must not point elsewhere.
      {"parent_folders_dropped", "..%2F..%2Fetc%2Fpasswd", "passwd"},
      {"plain_slashes_dropped", "a/b/c.jpg", "c.jpg"},
      {"trailing_slash_leaves_nothing", "dir%2F", "副本.jpg"},
      {"dot_dot_alone", "..", "副本.jpg"},
      {"encoded_nul_removed", "a%00b.jpg", "ab.jpg"},
      {"encoded_line_break_removed", "a%0D%0Ab.jpg", "ab.jpg"},
      {"encoded_c1_control_removed", "a%C2%85b.jpg", "ab.jpg"},
      {"only_controls", "%01%02", "副本.jpg"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Headers headers;
    if (c.header)
      headers[std::string(kSaveCopyNameHeader)] = *c.header;
    const BridgeAnswer a = invoke_bytes(backend.dispatcher(), "file_save_copy", {1, 2, 3}, headers);
    EXPECT_EQ(answer_line(a), answer_line(JsonAnswer{json_text(c.suggested + "|3")}));
  }
}

TEST_F(RawRequestTest, BodyFormDecidesWhetherTheCallGoesOn) {
  EXPECT_EQ(invoke_bytes(backend.dispatcher(), "file_save_copy", {}),
            BridgeAnswer(JsonAnswer{json_text("副本.jpg|0")}));
  for (const char* payload : {"{}", R"({"bytes":[1,2]})", "null"}) {
    SCOPED_TRACE(payload);
    EXPECT_EQ(invoke(backend.dispatcher(), "file_save_copy", payload),
              BridgeAnswer(ErrorAnswer{R"({"code":"bad_request","message":"缺少图片内容"})"}));
  }
}

}  // namespace
}  // namespace qm::app
