// The loopback test servers write to clients that may have hung up on purpose (a body cut off
// at its cap). As in the program, such a write must fail with EPIPE instead of ending the
// test process.
#include <csignal>

namespace {

[[maybe_unused]] const bool kSigpipeIgnored = (std::signal(SIGPIPE, SIG_IGN), true);

}  // namespace
