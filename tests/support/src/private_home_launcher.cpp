// qm-private-home <program> [arguments...] — runs a test that is not a GoogleTest program (a
// script starting the desktop program, the browser tests with their host) in a private home,
// and fails it when the account's real ~/.ssh or repositories' root changed while it ran.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "qm/testing/account_home_watch.h"
#include "qm/testing/private_home.h"

namespace {

pid_t child = -1;

// A test run that is stopped (a timeout, ^C) stops the test it runs.
void pass_on(int signal) {
  if (child > 0)
    ::kill(child, signal);
}

int exit_status(int status) {
  if (WIFEXITED(status))
    return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: qm-private-home <program> [arguments...]\n");
    return 2;
  }
  qm::test::PrivateHome home;
  if (const auto failed = qm::test::enter_private_home(home)) {
    std::fprintf(stderr, "no private home for the test: %s\n", failed->c_str());
    return 1;
  }
  const qm::test::AccountHomeWatch watch(home.account_home);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP})
    ::signal(signal, pass_on);
  child = ::fork();
  if (child == 0) {
    ::execvp(argv[1], argv + 1);
    std::perror(argv[1]);
    ::_exit(127);
  }
  int status = 0;
  pid_t reaped = -1;
  if (child > 0)
    do
      reaped = ::waitpid(child, &status, 0);
    while (reaped < 0 && errno == EINTR);
  qm::test::remove_private_home(home);
  int result = child > 0 && reaped == child ? exit_status(status) : 1;
  for (const std::string& folder : watch.changed()) {
    std::fprintf(stderr, "the account's real %s changed while the test ran\n", folder.c_str());
    result = 1;
  }
  return result;
}
