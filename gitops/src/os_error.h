// gitops/os_error.h — the error code of the system call that just failed.
#pragma once

#include <cerrno>
#include <system_error>

namespace qm::gitops {

inline std::error_code last_os_error() {
  return {errno, std::system_category()};
}

}  // namespace qm::gitops
