// gitops/process_run.cpp — one poll loop per child instead of two reader threads: the caller's
// thread drains both pipes while it waits, so nothing outlives the call. The child's exit wakes
// the loop through a pidfd, so a short git run is not rounded up to the next poll step.
#include "qm/gitops/process_run.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>

#include "os_error.h"

namespace qm::gitops {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

constexpr std::size_t kChunk = 8192;
constexpr milliseconds kFirstInterval{2};
constexpr milliseconds kMaxInterval{50};

// Reads what is available; closes the descriptor at end of stream or on a read error.
void drain(UniqueFd& fd, std::string& sink) {
  std::array<char, kChunk> buf;
  ssize_t n = ::read(fd.get(), buf.data(), buf.size());
  if (n > 0) {
    sink.append(buf.data(), static_cast<std::size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    fd.reset();
  }
}

// Writes the next part of the input; closes the pipe when all is written or the child stopped
// reading.
Result<void, std::error_code> feed(UniqueFd& fd, std::string_view& rest) {
  // A child that exits without reading must not end this process with SIGPIPE: the signal is
  // blocked for this write and a pending one is consumed.
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  ssize_t n = ::write(fd.get(), rest.data(), rest.size());
  const int write_errno = errno;
  if (n < 0 && write_errno == EPIPE) {
    const timespec zero{0, 0};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = write_errno;
  if (n < 0) {
    if (errno == EINTR || errno == EAGAIN)
      return {};
    if (errno == EPIPE) {
      // The child closed its input; what it does next shows in its exit status.
      fd.reset();
      return {};
    }
    std::error_code e = last_os_error();
    fd.reset();
    return e;
  }
  rest.remove_prefix(static_cast<std::size_t>(n));
  if (rest.empty())
    fd.reset();
  return {};
}

// A descriptor that becomes readable when the child ends; none on a kernel without pidfds,
// where the exit is only seen at the next poll step.
UniqueFd exit_watch(pid_t pid) {
  return UniqueFd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
}

// Waits up to `wait` for any pipe to become ready, or for the child's end when `exit_fd` is
// valid, and services the ready pipes.
Result<void, std::error_code> pump(Child& child, std::string_view& input, RunOutput& out,
                                   milliseconds wait, const UniqueFd& exit_fd) {
  std::array<pollfd, 4> fds{};
  std::array<int, 4> which{};
  nfds_t n = 0;
  if (child.stdout_fd().valid())
    fds[n] = {child.stdout_fd().get(), POLLIN, 0}, which[n++] = 1;
  if (child.stderr_fd().valid())
    fds[n] = {child.stderr_fd().get(), POLLIN, 0}, which[n++] = 2;
  if (child.stdin_fd().valid())
    fds[n] = {child.stdin_fd().get(), POLLOUT, 0}, which[n++] = 0;
  if (exit_fd.valid())
    fds[n] = {exit_fd.get(), POLLIN, 0}, which[n++] = 3;
  if (n == 0) {
    // Nothing to watch: only the exit remains to be seen.
    ::usleep(static_cast<useconds_t>(wait.count() * 1000));
    return {};
  }
  int r = ::poll(fds.data(), n, static_cast<int>(wait.count()));
  if (r < 0)
    return errno == EINTR ? Result<void, std::error_code>{} : last_os_error();
  for (nfds_t i = 0; i < n; ++i) {
    if (fds[i].revents == 0)
      continue;
    if (which[i] == 1)
      drain(child.stdout_fd(), out.out);
    if (which[i] == 2)
      drain(child.stderr_fd(), out.err);
    if (which[i] == 0)
      QM_TRY(feed(child.stdin_fd(), input));
  }
  return {};
}

milliseconds until(Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
  return std::max(left, milliseconds{0});
}

}  // namespace

Result<RunOutput, RunFailure> run_to_end(Child& child, const RunLimits& limits) {
  RunOutput out;
  std::string_view input = limits.input.value_or(std::string_view{});
  if (child.stdin_fd().valid()) {
    ::fcntl(child.stdin_fd().get(), F_SETFL, O_NONBLOCK);
    if (input.empty())
      child.stdin_fd().reset();
  }
  const UniqueFd exit_fd = exit_watch(child.pid());
  const auto start = Clock::now();
  milliseconds interval = kFirstInterval;
  for (;;) {
    auto exited = child.try_wait();
    if (!exited)
      return RunFailure{RunFailure::Kind::kIo, exited.error()};
    if (exited->has_value()) {
      out.status = **exited;
      break;
    }
    if (limits.stop.stop_requested()) {
      child.kill_and_reap();
      return RunFailure{RunFailure::Kind::kCancelled, {}};
    }
    milliseconds wait = interval;
    if (limits.timeout) {
      auto deadline = start + *limits.timeout;
      if (Clock::now() >= deadline) {
        child.kill_and_reap();
        return RunFailure{RunFailure::Kind::kTimedOut, {}};
      }
      wait = std::min(wait, until(deadline));
    }
    auto pumped = pump(child, input, out, wait, exit_fd);
    if (!pumped) {
      child.kill_and_reap();
      return RunFailure{RunFailure::Kind::kIo, pumped.error()};
    }
    interval = std::min(interval * 2, kMaxInterval);
  }
  const auto collect_deadline = Clock::now() + limits.collect;
  child.stdin_fd().reset();
  while ((child.stdout_fd().valid() || child.stderr_fd().valid()) &&
         Clock::now() < collect_deadline) {
    // The ended child's pidfd stays readable, so only the pipes are watched here.
    auto pumped = pump(child, input, out, until(collect_deadline), UniqueFd());
    if (!pumped)
      break;
  }
  // A pipe still open here belongs to a grandchild; its later bytes are not ours to wait for.
  child.stdout_fd().reset();
  child.stderr_fd().reset();
  return out;
}

Result<RunOutput, RunFailure> run_program(SpawnRequest request, const RunLimits& limits) {
  auto child = Child::spawn(std::move(request));
  if (!child)
    return RunFailure{RunFailure::Kind::kIo, child.error()};
  return run_to_end(*child, limits);
}

}  // namespace qm::gitops
