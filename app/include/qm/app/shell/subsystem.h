// app/shell/subsystem.h — one area with background work, as start-up wires it. The area's
// constructor takes its Deps and registers every state it owns; start runs its workers through
// the worker kit. Start-up builds every subsystem first and then starts them in one list, so
// that no thread runs while the registry is still being filled.
#pragma once

#include "qm/app/shell/thread_error.h"
#include "qm/app/shell/thread_set.h"
#include "qm/core/result.h"

namespace qm::app::shell {

class Subsystem {
 public:
  virtual ~Subsystem() = default;

  // Starts the area's workers in `threads`, which stops and joins them at the end; fails with
  // the thread that did not start and the system's reason (the ones started before it keep
  // running until the set stops).
  virtual Result<void, ThreadStartError> start(ThreadSet& threads) = 0;
};

}  // namespace qm::app::shell
