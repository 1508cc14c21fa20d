#include "qm/app/shell/thread_error.h"

#include <array>
#include <cerrno>

namespace qm::app::shell {
namespace {

constexpr std::array<ProgramThreadInfo, 10> kProgramThreads = {{
    {"repo-fetch", "启动仓库后台线程"},
    {"repo-secrets", "启动密档后台线程"},
    {"files", "启动文件传输线程"},
    {"quota", "启动余量后台线程"},
    {"updater", "启动更新检查线程"},
    {"", kSpawnFailed},
    {"", "启动全部 Pull"},
    {"sync", "启动同步线程"},
    {"sync-events", "启动事件线程"},
    {"", kSpawnFailed},
}};

}  // namespace

std::string_view thread_error_text(ThreadError error) {
  switch (error) {
    case ThreadError::kNoResources:
      return "Resource temporarily unavailable";
    case ThreadError::kNotPermitted:
      return "Operation not permitted";
    case ThreadError::kBadSettings:
      break;
  }
  return "Invalid argument";
}

ThreadError thread_error_from_errno(int code) {
  if (code == EAGAIN)
    return ThreadError::kNoResources;
  if (code == EPERM)
    return ThreadError::kNotPermitted;
  return ThreadError::kBadSettings;
}

std::string spawn_failure_text(std::string_view lead, ThreadError error) {
  std::string text(lead);
  text += "：";
  text += thread_error_text(error);
  return text;
}

const ProgramThreadInfo& program_thread_info(ProgramThread thread) {
  return kProgramThreads[static_cast<std::size_t>(thread)];
}

std::string ThreadStartError::text() const {
  return spawn_failure_text(program_thread_info(thread).failure_lead, cause);
}

}  // namespace qm::app::shell
