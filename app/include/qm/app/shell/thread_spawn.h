// app/shell/thread_spawn.h — starting the program's own threads: detached workers with a name,
// and a joined thread with a stack of a chosen size. Creation failures are values, never
// exceptions, so that start-up can stop with its own text and a command can answer an error.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "qm/core/result.h"

namespace qm::app::shell {

// The failure text of an unnamed thread that could not be created.
inline constexpr std::string_view kSpawnFailed = "failed to spawn thread";

// Starts a detached thread running `body`. A non-empty `name` (at most 15 bytes; longer names
// are cut) becomes the thread's name for debuggers and `ps`. An exception escaping `body` is
// caught and dropped so that it cannot end the process. Fails with the system's error text;
// nothing was started then.
Result<void, std::string> spawn_detached(std::string_view name, std::function<void()> body);

// Runs `body` on a new thread with a stack of `stack_bytes` and waits for it to end. Fails
// with the system's error text when the thread cannot be created (the body did not run).
Result<void, std::string> run_on_own_stack(std::size_t stack_bytes, std::function<void()> body);

// "<lead>：<system error>", the text a failed thread creation is reported with.
std::string spawn_failure_text(std::string_view lead, std::string_view system_error);

}  // namespace qm::app::shell
