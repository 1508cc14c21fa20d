/*
 * Serves the version set by the build, alone or as a user agent, from string literals.
 */
#include "qm/core/program_version.h"

#ifndef QM_PROGRAM_VERSION
#error "QM_PROGRAM_VERSION must be set by the build"
#endif

namespace qm {

std::string_view program_version() {
  return QM_PROGRAM_VERSION;
}

std::string_view program_user_agent() {
  return "Quivermarsh/" QM_PROGRAM_VERSION;
}

}  // namespace qm
