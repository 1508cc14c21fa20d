// app/table/program_commands.h — the program's commands. A command joins the table when its body
// exists; any other name is no command and is answered "Command {} not found".
#pragma once

#include "qm/app/command/name_matcher.h"

namespace qm::app {

// The table of every command the program answers, with its matcher.
CommandTable program_commands();

}  // namespace qm::app
