// Launch at login through the dispatcher: the state read back is the answer, a failed switch is
// an error only when the state did not change, and the switch is logged.
#include "qm/app/about/autostart_commands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "qm/app/command/invoke.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/platform/memory_autostart.h"

namespace qm::app {
namespace {

struct AutostartCase {
  std::string name;
  bool initially;
  std::function<void(platform::MemoryAutostart&)> prepare;
  std::string command;
  std::string args;
  std::string answer;
  bool after;
  std::vector<std::string> log;
};

TEST(AutostartCommandsTest, AnswersTheStateReadBack) {
  const std::vector<AutostartCase> cases = {
      {"reads off", false, {}, "autostart_get", "{}", R"({"ok":false})", false, {}},
      {"reads on", true, {}, "autostart_get", "{}", R"({"ok":true})", true, {}},
      {"unreadable entry",
       false,
       [](auto& a) {
         a.fail_next_query({platform::AutostartErrorCode::kUnreadable, "Permission denied"});
       },
       "autostart_get",
       "{}",
       R"({"err":{"code":"internal","message":"读取开机启动项失败：无法读取开机启动项"}})",
       false,
       {}},
      {"switches on",
       false,
       {},
       "autostart_set",
       R"({"enabled":true})",
       R"({"ok":true})",
       true,
       {"info [quivermarsh_lib::commands] 开启开机自启"}},
      {"switches off",
       true,
       {},
       "autostart_set",
       R"({"enabled":false})",
       R"({"ok":false})",
       false,
       {"info [quivermarsh_lib::commands] 关闭开机自启"}},
      {"failure that changed the state anyway",
       false,
       [](auto& a) {
         a.fail_next_switch({platform::AutostartErrorCode::kUnwritable, "Interrupted"}, true);
       },
       "autostart_set",
       R"({"enabled":true})",
       R"({"ok":true})",
       true,
       {"info [quivermarsh_lib::commands] 开启开机自启"}},
      {"failure that left the state",
       false,
       [](auto& a) {
         a.fail_next_switch({platform::AutostartErrorCode::kUnwritable, "Read-only file system"});
       },
       "autostart_set",
       R"({"enabled":true})",
       R"({"err":{"code":"internal","message":"开启开机自启失败：无法写入开机启动项"}})",
       false,
       {"warn [quivermarsh_lib::commands] 开启开机自启失败：无法写入开机启动项（Read-only file "
        "system）"}},
      {"state unreadable after the switch",
       true,
       [](auto& a) {
         a.fail_next_query({platform::AutostartErrorCode::kUnreadable, "No such device"});
       },
       "autostart_set",
       R"({"enabled":false})",
       R"({"err":{"code":"internal","message":"读取开机启动项失败：无法读取开机启动项"}})",
       false,
       {"warn [quivermarsh_lib::commands] 读取开机启动项失败：无法读取开机启动项（No such "
        "device）"}},
      {"argument not a boolean",
       false,
       {},
       "autostart_set",
       R"({"enabled":"on"})",
       R"({"err":"invalid args `enabled` for command `autostart_set`: invalid type: string \"on\", expected a boolean"})",
       false,
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HeadlessBackend backend;
    platform::MemoryAutostart autostart;
    autostart.set_state(c.initially);
    if (c.prepare)
      c.prepare(autostart);
    RecordingCommandLog log;
    AutostartService service{autostart, log};
    backend.states().manage(service);
    EXPECT_EQ(answer_line(invoke(backend.dispatcher(), c.command, c.args)), c.answer);
    EXPECT_EQ(autostart.is_enabled().value(), c.after);
    EXPECT_EQ(log.take(), c.log);
  }
}

}  // namespace
}  // namespace qm::app
