// gitops/child_registry.h — the children this process's runner started and has not reaped yet.
// The SSH agent asks it whether a client's parent is one of the program's own git or ssh runs,
// which sign without a confirmation.
#pragma once

#include <sys/types.h>

namespace qm::gitops {

// True while `pid` is a child started by Child::spawn that has not been reaped. A query made
// while a spawn is under way waits for that spawn to be recorded, so a child is known before it
// can reach the agent.
bool is_own_child(pid_t pid);

}  // namespace qm::gitops
