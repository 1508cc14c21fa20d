// app/state/run_blocking.h — running blocking work (key derivation with the vault store, the
// biometric prompts) on the runtime's blocking pool while the calling task waits for it.
#pragma once

#include <exception>
#include <future>
#include <memory>
#include <type_traits>
#include <utility>

#include "qm/app/command/runtime.h"
#include "qm/app/state/program_fault.h"

namespace qm::app {

// The fault text of a blocking job that did not complete.
inline constexpr std::string_view kBlockingPanicText = "blocking task panicked";

// Runs `work` on the blocking pool, waits for it and answers its result unchanged (a command
// error inside it is an ordinary value). A job that throws or is dropped unrun is a program
// fault: ProgramFault("blocking task panicked") is thrown in the caller, never a CmdError.
// Call it from a task thread; a body that already runs on the blocking pool (pool mode) calls
// its work directly, so that waiting jobs never fill the pool they wait on.
template <class F>
std::invoke_result_t<F> run_blocking(Runtime& runtime, F&& work) {
  using R = std::invoke_result_t<F>;
  auto promise = std::make_shared<std::promise<R>>();
  std::future<R> done = promise->get_future();
  runtime.post_blocking(Job([promise, work = std::forward<F>(work)]() mutable {
    try {
      if constexpr (std::is_void_v<R>) {
        work();
        promise->set_value();
      } else {
        promise->set_value(work());
      }
    } catch (...) {
      promise->set_exception(std::current_exception());
    }
  }));
  try {
    return done.get();
  } catch (...) {
    throw ProgramFault(std::string(kBlockingPanicText));
  }
}

}  // namespace qm::app
