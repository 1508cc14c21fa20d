// qm-invoke: runs the back end's commands from standard input, one call per line, for scripted
// use by tests and from a shell. See invoke_script.h for the line protocol.
#include <iostream>

#include "qm/app/command/headless_backend.h"
#include "qm/app/command/invoke_script.h"

int main() {
  std::ios::sync_with_stdio(false);
  qm::app::HeadlessBackend backend;
  qm::app::run_invoke_script(backend.dispatcher(), backend.events(), std::cin, std::cout);
  return 0;
}
