/*
 * Reports the program version, the commit set by the build, and whether assertions are compiled
 * in.
 */
#include "qm/app/about/build_info.h"

#include "qm/core/program_version.h"

#ifndef QM_BUILD_COMMIT
#error "QM_BUILD_COMMIT must be set by the build"
#endif

namespace qm::app {

std::string_view build_version() {
  return program_version();
}

std::string_view build_commit() {
  constexpr std::string_view commit = QM_BUILD_COMMIT;
  // A commit of another length stops compilation here.
  static_assert(commit.size() == 7, "the build commit is 7 characters");
  return commit;
}

bool build_is_debug() {
#ifdef NDEBUG
  return false;
#else
  return true;
#endif
}

}  // namespace qm::app
