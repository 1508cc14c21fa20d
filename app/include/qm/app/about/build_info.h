// app/about/build_info.h — what build of the program is running.
#pragma once

#include <string_view>

namespace qm::app {

// The program's version: three dot-separated numbers.
std::string_view build_version();
// The abbreviated revision of the sources the program was built from, always 7
// characters
// ("0000000" when the build had no revision to record).
std::string_view build_commit();
// True only in a build without optimisation switches for release (NDEBUG
// unset).
bool build_is_debug();

}  // namespace qm::app
