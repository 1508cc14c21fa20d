// A thread that finds no room is reported with its name and reason, and its stop is never
// called. An address-space limit makes the room run out; a sanitized build keeps its shadow
// memory outside any such limit, so this program is built only without the sanitizers.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "qm/app/quota/refresh_pass.h"
#include "qm/app/shell/thread_set.h"

namespace qm::app::shell {
namespace {

// Runs in a child process whose address space has no room for another thread's stack.
[[noreturn]] void start_without_room() {
  ThreadSet threads;
  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  FILE* statm = std::fopen("/proc/self/statm", "r");
  unsigned long pages = 0;
  if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1)
    std::_Exit(2);
  std::fclose(statm);
  // Room for small allocations, none for an 8 MiB stack.
  limit.rlim_cur = pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE)) + (1u << 20);
  if (setrlimit(RLIMIT_AS, &limit) != 0)
    std::_Exit(3);
  bool stop_called = false;
  auto started = threads.start(
      kQuotaWorker.thread, [] {}, [&] { stop_called = true; });
  if (started.ok())
    std::_Exit(4);
  if (stop_called)
    std::_Exit(5);
  const bool named = started.error().thread == kQuotaWorker.thread;
  std::_Exit(named ? 10 + static_cast<int>(started.error().cause) : 6);
}

TEST(ThreadSetDeathTest, AThreadThatCannotBeCreatedIsReportedWithItsReason) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory does not live within an address-space limit";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(start_without_room(),
              ::testing::ExitedWithCode(10 + static_cast<int>(ThreadError::kNoResources)), "");
}

}  // namespace
}  // namespace qm::app::shell
