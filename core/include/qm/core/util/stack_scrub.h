// core/util/stack_scrub.h — zeroing the stack that finished calls leave behind.
#pragma once

namespace qm {

// Zeroes the 256 KiB of this thread's stack just below the caller's frame, where the calls that
// returned before left their locals: a secret passes through buffers on the stack (a writer's or
// a parser's) that no destructor wipes, and a command's calls reach well past 64 KiB deep.
// Called by threads that run commands, after each one.
void scrub_stack();

}  // namespace qm
