/*
 * Maps error numbers from thread creation to three kinds and turns those into the text that
 * follows the lead of a failure message.
 */
#include "qm/app/shell/thread_error.h"

#include <cerrno>

namespace qm::app::shell {

std::string_view thread_error_text(ThreadError error) {
  switch (error) {
    case ThreadError::kNoResources:
      return "Resource temporarily unavailable";
    case ThreadError::kNotPermitted:
      return "Operation not permitted";
    case ThreadError::kBadSettings:
      // Shares the final return, which also answers for a value outside the enum.
      break;
  }
  return "Invalid argument";
}

ThreadError thread_error_from_errno(int code) {
  if (code == EAGAIN)
    return ThreadError::kNoResources;
  if (code == EPERM)
    return ThreadError::kNotPermitted;
  // Any code other than EAGAIN and EPERM ends up here, EINVAL as well as an unexpected one.
  return ThreadError::kBadSettings;
}

std::string spawn_failure_text(std::string_view lead, ThreadError error) {
  std::string text(lead);
  text += "：";
  text += thread_error_text(error);
  return text;
}

std::string ThreadStartError::text() const {
  return spawn_failure_text(thread.failure_lead, cause);
}

}  // namespace qm::app::shell
