// The interface's command map (ui/src/api/commands.ts) against the back end it calls: every
// command it names is in the program's command table, and its error codes are the back end's,
// in the same order. Its event map (ui/src/api/events.ts) names exactly the events the program
// sends.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/events/events.h"
#include "qm/app/table/program_commands.h"
#include "qm/framework/file_drag_events.h"

namespace qm::ui {
namespace {

std::string source(const char* path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text between the first `open` and the next `close` after it; empty when either is missing.
std::string section(const std::string& text, const std::string& open, const std::string& close) {
  const auto begin = text.find(open);
  if (begin == std::string::npos)
    return {};
  const auto end = text.find(close, begin + open.size());
  if (end == std::string::npos)
    return {};
  return text.substr(begin + open.size(), end - begin - open.size());
}

std::vector<std::string> matches(const std::string& text, const std::regex& pattern) {
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it)
    out.push_back((*it)[1].str());
  return out;
}

TEST(InterfaceCommandsTest, EveryCommandTheInterfaceNamesIsInTheTable) {
  const std::string map =
      section(source(QM_UI_COMMANDS_TS), "export interface Commands {", "\n}\n");
  const std::vector<std::string> named = matches(map, std::regex(R"(\n  ([a-z_]+): \{)"));
  ASSERT_FALSE(named.empty()) << "no command found in " << QM_UI_COMMANDS_TS;

  const app::CommandTable table = app::program_commands();
  std::set<std::string> seen;
  for (const std::string& name : named) {
    EXPECT_NE(table.find(name), nullptr) << name << " is in commands.ts but not in the table";
    EXPECT_TRUE(seen.insert(name).second) << name << " appears twice in commands.ts";
  }
}

TEST(InterfaceCommandsTest, ErrorCodesAreTheBackEndsInItsOrder) {
  const std::string list =
      section(source(QM_UI_COMMANDS_TS), "export const kErrorCodes = [", "] as const;");
  const std::vector<std::string> interface_codes = matches(list, std::regex(R"re("([a-z_]+)")re"));

  std::vector<std::string> back_end_codes;
  for (std::size_t i = 0; i < app::kErrorCodeCount; ++i)
    back_end_codes.emplace_back(app::cmd_error_code_text(static_cast<app::ErrorCode>(i)));
  EXPECT_EQ(interface_codes, back_end_codes)
      << "kErrorCodes in commands.ts must list the back end's error codes in its order";
}

TEST(InterfaceCommandsTest, EventMapNamesExactlyTheEventsTheProgramSends) {
  const std::string map = section(source(QM_UI_EVENTS_TS), "export interface Events {", "\n}\n");
  const std::vector<std::string> named = matches(map, std::regex(R"re(\n  "([a-z-]+)": )re"));
  ASSERT_FALSE(named.empty()) << "no event found in " << QM_UI_EVENTS_TS;

  std::set<std::string> interface_events;
  for (const std::string& name : named)
    EXPECT_TRUE(interface_events.insert(name).second) << name << " appears twice in events.ts";

  std::set<std::string> program_events;
  for (const std::string_view name : app::event_names())
    program_events.emplace(name);
  // The window manager sends the file drags itself, beside the catalogue of the areas' events.
  for (const std::string_view name :
       {framework::kDragEnterEvent, framework::kDragLeaveEvent, framework::kDragDropEvent})
    program_events.emplace(name);
  EXPECT_EQ(interface_events, program_events)
      << "events.ts must name every event the program sends, and no other";
}

}  // namespace
}  // namespace qm::ui
