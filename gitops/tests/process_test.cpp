// Child processes: argument vectors, environment, descriptors, limits and output capture.
#include "qm/gitops/child_registry.h"
#include "qm/gitops/process_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_env.h"

namespace qm::gitops {
namespace {

using namespace std::chrono_literals;

// The last argument becomes $0 of the script, so anything added after it would start at $1.
SpawnRequest sh(std::string script) {
  SpawnRequest r;
  r.program = "/bin/sh";
  r.args = {"-c", std::move(script), "sh"};
  r.env = Environment::inherited();
  return r;
}

TEST(Process, ArgumentsReachTheChildUnchangedWithoutAShell) {
  SpawnRequest r;
  r.program = "/usr/bin/printf";
  // printf repeats its format for each argument and ends each with a bar. The empty last argument
  // therefore shows up as the second bar in "x;y||", and a dropped one would be noticed.
  r.args = {"%s|", "a b", "$HOME", "`id`", "'q'", "x;y", ""};
  r.env = Environment::inherited();
  auto out = run_program(std::move(r), {});
  ASSERT_TRUE(out.ok());
  EXPECT_TRUE(out->status.success());
  EXPECT_EQ(out->out, "a b|$HOME|`id`|'q'|x;y||");
}

TEST(Process, EnvironmentIsExactlyTheGivenOne) {
  // ${QM_GONE-unset}, without a colon, prints "unset" only if the variable is missing. An empty
  // value would print nothing, so this tells removal from blanking.
  SpawnRequest r = sh("printf '%s|%s' \"$QM_A\" \"${QM_GONE-unset}\"");
  r.env.set("QM_A", "one");
  r.env.set("QM_A", "two");
  r.env.set("QM_GONE", "x");
  r.env.unset("QM_GONE");
  auto out = run_program(std::move(r), {});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->out, "two|unset");
}

TEST(Process, StdinIsNullAndOtherDescriptorsAreClosed) {
  // A descriptor this process leaves inheritable must still not reach the child.
  int leaked = ::open("/dev/null", O_RDONLY);
  // Numbers 0 to 2 are the child's own standard streams, and the check on /proc/self/fd would find
  // those open in any case.
  ASSERT_GE(leaked, 3);
  // cat comes first because it returns at once, and prints nothing, only when stdin is already at
  // its end.
  SpawnRequest r =
      sh("cat; test -e /proc/self/fd/" + std::to_string(leaked) +
         " && echo open || echo closed; tty >/dev/null 2>&1 && echo tty || echo notty");
  auto out = run_program(std::move(r), {});
  ::close(leaked);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->out, "closed\nnotty\n");
}

TEST(Process, WorkingFolderAndExitCodes) {
  testing::TempDir dir;
  SpawnRequest r = sh("pwd; echo err >&2; exit 7");
  r.cwd = dir.path();
  auto out = run_program(std::move(r), {});
  ASSERT_TRUE(out.ok());
  // The temporary folder may be reached through a symbolic link, so the expected path is resolved
  // before comparing.
  EXPECT_EQ(out->out, std::filesystem::canonical(dir.path()).string() + "\n");
  EXPECT_EQ(out->err, "err\n");
  EXPECT_EQ(out->status.code, 7);
}

TEST(Process, StartFailuresAreErrors) {
  SpawnRequest missing;
  missing.program = "/nonexistent/program";
  auto a = Child::spawn(std::move(missing));
  ASSERT_FALSE(a.ok());
  // A program that can't be started is reported by spawn itself with the errno, not as an exit
  // code of a child that ran.
  EXPECT_EQ(a.error().value(), ENOENT);

  SpawnRequest bad_cwd = sh("true");
  bad_cwd.cwd = "/nonexistent/folder";
  EXPECT_FALSE(Child::spawn(std::move(bad_cwd)).ok());
}

TEST(Process, LargeOutputOnBothPipesDoesNotBlock) {
  // Both outputs are far larger than a pipe buffer. The shell writes stderr only after stdout but
  // keeps stdout open until it exits, so a reader that drained stdout to its end first would wait
  // forever.
  SpawnRequest r = sh("head -c 1000000 /dev/zero; head -c 1000000 /dev/zero >&2");
  auto out = run_program(std::move(r), {});
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->out.size(), 1000000u);
  EXPECT_EQ(out->err.size(), 1000000u);
}

TEST(Process, TimeOutKillsTheChildAndItsHelpers) {
  testing::TempDir dir;
  const auto marker = dir / "grandchild-alive";
  // The grandchild would write the marker after the child was killed, unless the group dies.
  SpawnRequest r = sh("(sleep 1; touch '" + marker.string() + "') & sleep 30");
  RunLimits limits;
  // Well before the grandchild's one second, so the marker can't exist yet when the group is
  // killed.
  limits.timeout = 100ms;
  auto start = std::chrono::steady_clock::now();
  auto out = run_program(std::move(r), limits);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind, RunFailure::Kind::kTimedOut);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  // Wait for the would-be grandchild by reaping nothing: a second run of 1.5 s is enough.
  auto wait = run_program(sh("sleep 1.5"), {});
  ASSERT_TRUE(wait.ok());
  // At least 1.6 s have passed since the start, and a surviving grandchild would have written the
  // marker after 1 s.
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST(Process, StopRequestCancelsTheRun) {
  std::stop_source stop;
  // Requested before the run starts, so the result doesn't depend on timing.
  stop.request_stop();
  RunLimits limits;
  limits.stop = stop.get_token();
  auto out = run_program(sh("sleep 30"), limits);
  ASSERT_FALSE(out.ok());
  EXPECT_EQ(out.error().kind, RunFailure::Kind::kCancelled);
}

TEST(Process, GrandchildHoldingThePipeDoesNotHoldTheCall) {
  RunLimits limits;
  // The shell exits at once, but the background sleep inherited the write end of stdout and holds
  // it open for 5 s. This limit bounds the wait for the end of output after the exit, and what was
  // read by then is kept.
  limits.collect = 200ms;
  auto start = std::chrono::steady_clock::now();
  auto out = run_program(sh("echo before; sleep 5 & exit 0"), limits);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->out, "before\n");
  EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
}

TEST(Process, InputIsWrittenToAStdinPipe) {
  SpawnRequest r = sh("tr a-z A-Z");
  r.stdin_pipe = true;
  RunLimits limits;
  // More than a pipe holds in either direction. Writing all the input before reading any output
  // would block both sides, as tr stops reading once its own output pipe is full.
  const std::string big(200000, 'x');
  limits.input = big;
  auto out = run_program(std::move(r), limits);
  ASSERT_TRUE(out.ok());
  EXPECT_EQ(out->out, std::string(200000, 'X'));
}

}  // namespace
}  // namespace qm::gitops

namespace qm::gitops {
namespace {

TEST(Process, ChildThatStopsReadingDoesNotKillUs) {
  SpawnRequest r;
  r.program = "/bin/sh";
  // The script closes its stdin without reading, so the pipe loses its reader. 1 MiB doesn't fit
  // in the default buffer, so the write must meet EPIPE, and the run still has to report exit code
  // 3.
  r.args = {"-c", "exec 0<&-; exit 3"};
  r.env = Environment::inherited();
  r.stdin_pipe = true;
  RunLimits limits;
  const std::string big(1 << 20, 'x');
  limits.input = big;
  auto out = run_program(std::move(r), limits);
  ASSERT_TRUE(out.ok()) << static_cast<int>(out.error().kind) << " " << out.error().error.message();
  EXPECT_EQ(out->status.code, 3);
}

TEST(Process, ChildrenAreKnownFromSpawnUntilReaped) {
  // Each way a child ends (waited for, polled to its end, killed by its owner) forgets it.
  enum class End { kWait, kPoll, kDrop };
  for (End end : {End::kWait, End::kPoll, End::kDrop}) {
    SCOPED_TRACE(static_cast<int>(end));
    // The child to be dropped must still be running when its owner lets go of it; the other two
    // may end at once.
    auto child = Child::spawn(sh(end == End::kDrop ? "sleep 30" : "exit 0"));
    ASSERT_TRUE(child.ok());
    // Taken now because the kDrop case replaces the Child object, and the check after the switch
    // is about the first process.
    const pid_t pid = child->pid();
    EXPECT_TRUE(is_own_child(pid));
    switch (end) {
      case End::kWait:
        ASSERT_TRUE(child->wait().ok());
        break;
      case End::kPoll:
        // An empty optional means the child is still running. The call that returns a status has
        // also reaped it.
        while (!child->try_wait().value().has_value()) {
          ::usleep(1000);
        }
        break;
      case End::kDrop:
        child = Child::spawn(sh("exit 0"));  // the old one is killed and reaped here
        ASSERT_TRUE(child->wait().ok());
        break;
    }
    EXPECT_FALSE(is_own_child(pid));
  }
  // The test process exists but was never spawned here, so being alive is not enough to count as a
  // child.
  EXPECT_FALSE(is_own_child(::getpid()));
}

}  // namespace
}  // namespace qm::gitops
