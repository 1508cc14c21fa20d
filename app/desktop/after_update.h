// app/desktop/after_update.h — the start of a program an update has just installed: the old
// process hands over with "--after-update=<pid>", and the new one waits for it to end before it
// claims the single instance, so that it does not hand itself over to the old one.
#pragma once

#include <string>
#include <vector>

namespace qm::app::desktop {

inline constexpr const char* kAfterUpdateOption = "--after-update=";

// Removes every "--after-update=<pid>" from the arguments and waits, at most 10 s, for the
// process it names to end.
void wait_for_replaced_program(std::vector<char*>& args);

}  // namespace qm::app::desktop
