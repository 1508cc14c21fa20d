#include <gtest/gtest.h>

#include <filesystem>

#include "qm/testing/program_run.h"
#include "qm/testing/temp_dir.h"

namespace qm::platform {
namespace {

using qm::test::run_program;

// The system's Python, which has python3-dbusmock; a Python of the user's own may not.
std::string system_python() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

TEST(NotifierSessionTest, TheNotificationServiceReceivesSummaryAndBodyAsGiven) {
  QM_REQUIRE_PROGRAM("dbus-run-session");
  if (run_program({system_python(), "-c", "import dbusmock"}, {}).exit_code != 0) {
    if (qm::test::peers_required())
      FAIL() << "missing peer: python3-dbusmock";
    GTEST_SKIP() << "missing peer: python3-dbusmock";
  }
  struct Case {
    const char* capabilities;
    const char* second_body;  // as the service receives it
  };
  // A service that reads markup gets the body escaped, so that it shows as typed.
  const Case cases[] = {
      {"body body-markup", "今天续费，&lt;¥20&gt; &amp; more"},
      {"body", "今天续费，<¥20> & more"},
  };
  for (const auto& c : cases) {
    const auto run = run_program(
        {"dbus-run-session", "--", QM_NOTIFIER_PROBE, system_python(), c.capabilities}, {});
    EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
    EXPECT_EQ(run.out, std::string("Claude Max 余量不足\t5 小时额度剩 8%，14:30 重置\n") +
                           "A & B 即将续费\t" + c.second_body + "\n")
        << c.capabilities << "\n"
        << run.err;
  }
}

TEST(NotifierSessionTest, NoServiceIsAnErrorTextNotACrash) {
  const auto dir = qm::test::make_temp_dir("nonotify");
  const auto run = run_program({QM_NOTIFIER_PROBE, "unreachable"},
                               {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + (dir / "no-bus").string()});
  std::filesystem::remove_all(dir);
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_TRUE(run.out.starts_with("failed: ")) << run.out;
  EXPECT_GT(run.out.size(), std::string("failed: \n").size());
}

}  // namespace
}  // namespace qm::platform
