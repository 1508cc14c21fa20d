// app/shell/thread_spawn.h — a joined thread with a stack of a chosen size, for work that needs
// more stack than the caller's thread has. Creation failures are values, never exceptions.
#pragma once

#include <cstddef>
#include <functional>

#include "qm/app/shell/thread_error.h"
#include "qm/core/result.h"

namespace qm::app::shell {

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. Fails
// with the system's reason when the thread cannot be created (the body did not run).
Result<void, ThreadError> run_on_own_stack(std::size_t stack_bytes, std::function<void()> body);

}  // namespace qm::app::shell
