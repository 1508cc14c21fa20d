// qm-invoke registers every state the desktop program registers, with in-memory stand-ins, so
// that each command of the program's table can be driven without a window.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "invoke_process.h"
#include "qm/app/table/program_commands.h"
#include "qm/testing/temp_dir.h"

namespace qm::app {
namespace {

using testing::InvokeProcess;

// Every web request of the run goes to a closed port on loopback, so that no command called
// here reaches the account server, the update site or an AI provider.
const std::vector<std::string> kNoOutsideHosts = {
    "https_proxy=http://127.0.0.1:9",
    "http_proxy=http://127.0.0.1:9",
    "QM_SERVER_URL=https://127.0.0.1:9",
};

bool is_answer(const nlohmann::json& line) {
  if (!line.is_object() || line.size() != 1)
    return false;
  if (line.contains("ok"))
    return true;
  const auto err = line.find("err");
  if (err == line.end())
    return false;
  return err->is_string() ||
         (err->is_object() && err->contains("code") && err->contains("message"));
}

TEST(QmInvokeTable, EveryCommandAnswersItsOwnArgumentOrStateErrorWithEmptyArguments) {
  test::TempDir home("qm-invoke-table");
  std::filesystem::create_directories(home / "run");
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  InvokeProcess invoke(home, {}, kNoOutsideHosts);
  for (const CommandEntry& entry : program_commands().entries) {
    SCOPED_TRACE(entry.name);
    const std::string answer =
        invoke.call({{"cmd", entry.name}, {"args", nlohmann::json::object()}});
    ASSERT_TRUE(is_answer(nlohmann::json::parse(answer, nullptr, false)))
        << "no answer; qm-invoke ended: " << answer;
    EXPECT_EQ(answer.find("state not managed"), std::string::npos) << answer;
    EXPECT_EQ(answer.find("Command " + std::string(entry.name) + " not found"), std::string::npos)
        << answer;
  }
  EXPECT_EQ(invoke.finish(), 0);
  // Launch at login is kept in memory; no desktop entry was written for the real program.
  EXPECT_FALSE(std::filesystem::exists(home / "config" / "autostart"));
}

}  // namespace
}  // namespace qm::app
