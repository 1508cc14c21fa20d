// app/state/program_fault.h — a fault of the program itself (a worker job that never
// completed, a state that was never registered), as opposed to an error the user can act on.
#pragma once

#include <stdexcept>
#include <string>

namespace qm::app {

// Thrown to end the task it happens in; it is never turned into a CmdError. The runtime stops
// the job and the call is answered by its reply handle with the plain text
// "blocking task panicked", so no page waits for ever.
class ProgramFault : public std::logic_error {
 public:
  explicit ProgramFault(const std::string& what) : std::logic_error(what) {}
};

}  // namespace qm::app
