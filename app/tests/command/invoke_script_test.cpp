/*
 * Feeds whole scripts to run_invoke_script over a headless backend and compares the text it
 * writes, one JSON object a line. The one command in the table emits two events, so the first test
 * fixes both the answers and their order: a call's own answer first, then the events it raised.
 * The second test sends broken bytes and asks that each answer is still valid UTF-8 and parses as
 * JSON.
 */
#include "qm/app/command/invoke_script.h"

#include <gtest/gtest.h>

#include <sstream>

#include "qm/app/events/events.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/core/json/json_parse.h"
#include "qm/core/util/utf8.h"

namespace qm::app {
namespace {

// The order of these two emits is the order of the event lines expected after the answer.
Nothing emit_two(AppHandle& app) {
  emit_change(app.events(), ChangeEvent::kItemsChanged);
  emit_agent_unlock(app.events(), std::string("ssh (pid 7)"));
  return {};
}

constexpr std::array kScriptCommands = {
    command<"save", Mode::kTask, &emit_two, AppParam>(),
};

TEST(InvokeScriptTest, AnswersEachLineAndListsItsEvents) {
  HeadlessBackend backend(make_command_table<kScriptCommands>());
  // Six lines go in and seven come out: the blank one gets no answer, the other five get one each,
  // and the good call adds two events. A bad line does not end the run.
  std::istringstream in(
      "{\"cmd\":\"save\",\"args\":{}}\n"
      "\n"
      "{\"cmd\":\"nope\"}\n"
      "not json\n"
      "{\"args\":{}}\n"
      "{\"cmd\":\"save\",\"cmd\":\"nope\"}\n");
  std::ostringstream out;
  run_invoke_script(backend.dispatcher(), backend.events(), in, out);
  EXPECT_EQ(out.str(),
            "{\"ok\":null}\n"
            "{\"event\":\"items-changed\",\"target\":null,\"payload\":null}\n"
            "{\"event\":\"agent-unlock\",\"target\":\"main\",\"payload\":\"ssh (pid 7)\"}\n"
            "{\"err\":\"Command nope not found\"}\n"
            "{\"err\":\"invalid call line: parse error at line 1, column 2: syntax error while "
            "parsing value - invalid literal; last read: 'no'\"}\n"
            "{\"err\":\"invalid call line: expected {\\\"cmd\\\": name, \\\"args\\\": "
            "payload}\"}\n"
            "{\"err\":\"invalid call line: duplicate field `cmd`\"}\n");
}

TEST(InvokeScriptTest, AnswersToIllFormedTextAreUtf8) {
  HeadlessBackend backend(make_command_table<kScriptCommands>());
  struct Case {
    const char* name;
    std::string line;
  };
  // A parse error quotes the text last read, as in 'no' above, so a bad byte copied as it stands
  // would spoil the answer too.
  const Case cases[] = {
      {"byte outside any sequence in a string", "{\"cmd\":\"\xff\"}"},
      {"overlong form outside a string", "{\"cmd\":\"save\"\xc0\xa0}"},
      {"cut-off sequence at the end", "[\"\xe6\x97"},
      {"lone continuation bytes", "\x80\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::istringstream in(c.line + "\n");
    std::ostringstream out;
    run_invoke_script(backend.dispatcher(), backend.events(), in, out);
    const std::string answer = out.str();
    EXPECT_TRUE(answer.starts_with("{\"err\":\"invalid call line: ")) << answer;
    EXPECT_TRUE(is_valid_utf8(answer)) << answer;
    EXPECT_TRUE(core::json_parse(answer).ok()) << answer;
  }
}

}  // namespace
}  // namespace qm::app
