// app/tests/api_keys/shell_exports_peer.h — runs exported shell lines in a real shell, as a user
// pasting them into a terminal would, and reads back the environment the shell then hands to a
// program.
#pragma once

#include <map>
#include <string>
#include <string_view>

#include "qm/testing/program_run.h"

namespace qm::app::shell_peer {

struct ShellRun {
  int exit_code = -1;
  std::string err;
  // The environment of the program the shell started after the lines, by name.
  std::map<std::string, std::string> env;
};

// Feeds the lines to `shell` (looked up on PATH) on its standard input, in `cwd`, then lets the
// shell replace itself with `env -0`, whose NUL-separated output is parsed.
inline ShellRun run_exports(const std::string& shell, std::string_view lines,
                            const std::filesystem::path& cwd) {
  const std::string script =
      "cd '" + cwd.string() + "' || exit 90\n" + std::string(lines) + "exec env -0\n";
  const qm::test::ProgramRun r = qm::test::run_program({shell}, {}, script);
  ShellRun run{r.exit_code, r.err, {}};
  std::string_view rest = r.out;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\0');
    const std::string_view entry = rest.substr(0, end);
    const std::size_t eq = entry.find('=');
    if (eq != std::string_view::npos)
      run.env.insert_or_assign(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
    if (end == std::string_view::npos)
      break;
    rest.remove_prefix(end + 1);
  }
  return run;
}

}  // namespace qm::app::shell_peer
