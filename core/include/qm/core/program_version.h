// core/program_version.h — the running program's version, set once by the build (the project
// version in the top-level CMakeLists.txt), and the User-Agent every request of ours carries.
#pragma once

#include <string_view>

namespace qm {

// The version, a Semantic Versioning text without a leading "v".
std::string_view program_version();

// "Quivermarsh/" followed by the version.
std::string_view program_user_agent();

}  // namespace qm
