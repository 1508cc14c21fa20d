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

// Every long-lived thread of the program, each with its own name and failure text.
enum class ProgramThread : std::uint8_t {
  kRepoFetch,
  kSecretFiles,
  kFiles,
  kQuota,
  kUpdater,
  kSshFiles,
  kRepoPull,
  kSync,
  kSyncEvents,
  kAutoLock,
};

struct ProgramThreadInfo {
  std::string_view name;          // empty for the unnamed ones; at most 15 bytes
  std::string_view failure_lead;  // what a failed start is reported with, before the reason
};

const ProgramThreadInfo& program_thread_info(ProgramThread thread);

// A thread of the program that did not start, and why.
struct ThreadStartError {
  ProgramThread thread;
  ThreadError cause;

  // "<the thread's failure lead>：<reason>".
  std::string text() const;
};

}  // namespace qm::app::shell
