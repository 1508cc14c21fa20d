/*
 * Takes the hand-over option out of the argument list, then holds the caller until the process it
 * named has ended or the wait times out.
 */
#include "after_update.h"

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <optional>

namespace qm::app::desktop {
namespace {

constexpr int kWaitMs = 10'000;

std::optional<pid_t> pid_of(const char* arg) {
  const std::size_t lead = std::strlen(kAfterUpdateOption);
  if (std::strncmp(arg, kAfterUpdateOption, lead) != 0)
    return std::nullopt;
  const char* begin = arg + lead;
  const char* end = begin + std::strlen(begin);
  pid_t pid = 0;
  const auto [at, ec] = std::from_chars(begin, end, pid);
  // The whole rest must be a number: "--after-update=12x" parses 12 but stops at the x, so it
  // names no process.
  if (ec != std::errc() || at != end || pid <= 0)
    return std::nullopt;
  return pid;
}

// A process descriptor becomes readable when its process ends; one that is already gone cannot
// be opened, which is as good.
void wait_for_exit(pid_t pid) {
  const int fd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  if (fd < 0)
    return;
  pollfd waiting{fd, POLLIN, 0};
  // Only a signal interrupting the poll starts the wait again; a timeout returns 0 and ends it.
  while (::poll(&waiting, 1, kWaitMs) < 0 && errno == EINTR) {
  }
  ::close(fd);
}

}  // namespace

void wait_for_replaced_program(std::vector<char*>& args) {
  std::optional<pid_t> pid;
  std::erase_if(args, [&pid](char* arg) {
    if (arg == nullptr || std::strncmp(arg, kAfterUpdateOption, std::strlen(kAfterUpdateOption)))
      return false;
    // Each match overwrites the one before, so a malformed last option cancels the wait.
    pid = pid_of(arg);
    return true;
  });
  if (pid)
    wait_for_exit(*pid);
}

}  // namespace qm::app::desktop
