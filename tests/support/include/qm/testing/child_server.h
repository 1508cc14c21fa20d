// qm/testing/child_server.h — a server run in a forked child process, so that a peer program
// talks to it across a process boundary as it would to the real one.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace qm::test {

// Forks; the child runs `serve`, which starts its server and calls `hold(running)`. `hold`
// reports to the parent whether the server runs and returns only when this object is destroyed;
// the child then leaves `serve` (ending its server) and exits. The constructor returns once the
// child has reported.
class ChildServer {
 public:
  using Hold = std::function<void(bool running)>;

  explicit ChildServer(const std::function<void(const Hold& hold)>& serve) {
    int ready[2], quit[2];
    if (::pipe(ready) != 0)
      return;
    if (::pipe(quit) != 0) {
      ::close(ready[0]);
      ::close(ready[1]);
      return;
    }
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(quit[1]);
      bool reported = false;
      serve([&](bool running) {
        const char state = running ? 'y' : 'n';
        (void)!::write(ready[1], &state, 1);
        reported = true;
        char c;
        (void)!::read(quit[0], &c, 1);  // returns when the parent closes its end
      });
      if (!reported)
        (void)!::write(ready[1], "n", 1);
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(quit[0]);
    quit_fd_ = quit[1];
    char state = 0;
    running_ = pid_ > 0 && ::read(ready[0], &state, 1) == 1 && state == 'y';
    ::close(ready[0]);
  }
  ChildServer(const ChildServer&) = delete;
  ChildServer& operator=(const ChildServer&) = delete;
  ~ChildServer() {
    if (quit_fd_ >= 0)
      ::close(quit_fd_);
    if (pid_ > 0)
      ::waitpid(pid_, nullptr, 0);
  }

  bool running() const { return running_; }

 private:
  pid_t pid_ = -1;
  int quit_fd_ = -1;
  bool running_ = false;
};

}  // namespace qm::test
