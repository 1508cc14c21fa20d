// app/tests/support/invoke_process.h — qm-invoke run as a program in a private home, for the tests
// that drive the back end and its agent the way a script does.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "qm/testing/temp_dir.h"

namespace qm::app::testing {

// qm-invoke in a private home: its standard input stays open until finish(). With a user name it
// runs as that user (through runuser, its environment kept), for tests whose peers read the
// user's own ~/.ssh. `extra_env` ("NAME=value") is added to the private environment.
class InvokeProcess {
 public:
  explicit InvokeProcess(const test::TempDir& home, const std::string& user = {},
                         const std::vector<std::string>& extra_env = {}) {
    int in[2], out[2], err[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0 || ::pipe(err) != 0)
      return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_adddup2(&fa, err[1], 2);
    posix_spawn_file_actions_addclose(&fa, in[1]);
    posix_spawn_file_actions_addclose(&fa, out[0]);
    posix_spawn_file_actions_addclose(&fa, err[0]);
    std::vector<std::string> env = {
        "HOME=" + home.path().string(),
        "XDG_DATA_HOME=" + (home / "data").string(),
        "XDG_CONFIG_HOME=" + (home / "config").string(),
        "XDG_STATE_HOME=" + (home / "state").string(),
        "XDG_RUNTIME_DIR=" + (home / "run").string(),
        "PATH=/usr/bin:/bin",
    };
    env.insert(env.end(), extra_env.begin(), extra_env.end());
    std::vector<char*> envp;
    for (auto& e : env)
      envp.push_back(e.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = {QM_INVOKE_PROGRAM};
    if (!user.empty())
      args = {"/usr/sbin/runuser", "-m", "-u", user, "--", QM_INVOKE_PROGRAM};
    std::vector<char*> argv;
    for (auto& a : args)
      argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp.data()) != 0)
      pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    ::close(err[1]);
    in_fd_ = in[1];
    out_fd_ = out[0];
    err_fd_ = err[0];
  }
  ~InvokeProcess() {
    finish();
    if (err_fd_ >= 0)
      ::close(err_fd_);
    if (out_fd_ >= 0)
      ::close(out_fd_);
  }

  // Writes one call line and returns its answer line, skipping the event lines before it.
  std::string call(const nlohmann::json& line) {
    if (!send(line))
      return {};
    return answer();
  }

  // Writes one call line without waiting for its answer.
  bool send(const nlohmann::json& line) {
    const std::string text = line.dump() + "\n";
    return ::write(in_fd_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }

  // The next answer line, skipping event lines; empty once the program's output has ended.
  std::string answer() {
    for (;;) {
      std::string line;
      char c;
      while (::read(out_fd_, &c, 1) == 1 && c != '\n')
        line.push_back(c);
      if (line.empty() || !line.starts_with(R"({"event")"))
        return line;
    }
  }

  // Reads standard error (the log and the agent's socket) up to the line that is `text`;
  // false when the program ended without writing it.
  bool error_line(const std::string& text) {
    std::string line;
    char c;
    while (::read(err_fd_, &c, 1) == 1) {
      if (c != '\n') {
        line.push_back(c);
        continue;
      }
      if (line == text)
        return true;
      line.clear();
    }
    return false;
  }

  // Closes standard input and waits for the program's exit status; what it wrote on standard
  // error can still be read.
  int finish() {
    if (in_fd_ >= 0) {
      ::close(in_fd_);
      in_fd_ = -1;
    }
    if (pid_ > 0) {
      int status = 0;
      ::waitpid(pid_, &status, 0);
      pid_ = -1;
      exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    return exit_code_;
  }

  // Ends the program with SIGKILL, as a crash or a power cut would, and reaps it; what it wrote
  // before can still be read.
  void kill_now() {
    if (pid_ > 0)
      ::kill(pid_, SIGKILL);
    finish();
  }

  pid_t pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int in_fd_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  int exit_code_ = -1;
};

}  // namespace qm::app::testing
