// app/shell/thread_error.h — why one of the program's own threads could not be started, as a
// closed set of values with fixed texts: the system's reason, and which thread it was.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qm::app::shell {

// The system's reasons a thread cannot be created.
enum class ThreadError : std::uint8_t {
  kNoResources,   // EAGAIN: the process or the system has no room for another thread
  kNotPermitted,  // EPERM: the scheduling settings asked for are not allowed
  kBadSettings,   // EINVAL and anything else: the stack size or another setting was refused
};

// The fixed text of a reason, as the C library words it.
std::string_view thread_error_text(ThreadError error);

// The reason for an errno value of thread creation.
ThreadError thread_error_from_errno(int code);

// The failure text of an unnamed thread that could not be created.
inline constexpr std::string_view kSpawnFailed = "failed to spawn thread";

// "<lead>：<reason>", the text a failed thread creation is reported with.
std::string spawn_failure_text(std::string_view lead, ThreadError error);

// One of the program's long-lived threads, as the part that starts it names it: the thread's name
// (at most 15 bytes; empty for an unnamed one) and what a failed start is reported with, before
// the reason.
struct ThreadName {
  std::string_view name;
  std::string_view failure_lead;
  friend bool operator==(const ThreadName&, const ThreadName&) = default;
};

// A thread of the program that did not start, and why.
struct ThreadStartError {
  ThreadName thread;
  ThreadError cause;

  // "<the thread's failure lead>：<reason>".
  std::string text() const;
};

}  // namespace qm::app::shell
