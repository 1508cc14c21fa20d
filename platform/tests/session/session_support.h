// Helpers of the session tests: temporary folders and running a real peer program.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qm::platform::testing {

struct ProgramRun {
  int exit_status = -1;  // -1 when it could not start or did not exit normally
  std::string output;    // standard output
};

// Runs the program (looked up on PATH) to completion with extra environment variables; its
// standard error goes to /dev/null.
ProgramRun run_program(const std::vector<std::string>& argv,
                       const std::map<std::string, std::string>& env = {});

// Whether the program can be found on PATH.
bool on_path(const std::string& program);

// A missing peer fails the test in CI and skips it elsewhere.
inline bool peers_required() {
  const char* ci = std::getenv("CI");
  return ci != nullptr && std::string(ci) == "true";
}

}  // namespace qm::platform::testing
