// gitops/process.h — starting a child program without a shell: argument vector, explicit
// environment, standard input on /dev/null (or a pipe), captured output, every other descriptor
// closed; non-blocking exit query and termination.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/core/util/unique_fd.h"

namespace qm::gitops {

// The child's environment: "NAME=value" entries, held as secrets because some carry credentials.
class Environment {
 public:
  // A copy of this process's own environment.
  static Environment inherited();

  // Sets NAME to value, replacing an earlier entry of that name.
  void set(std::string_view name, std::string_view value);
  // Removes NAME when present.
  void unset(std::string_view name);
  // The value of NAME, or nothing; a view into this environment.
  std::optional<std::string_view> get(std::string_view name) const;
  const std::vector<SecretString>& entries() const { return entries_; }

 private:
  std::vector<SecretString> entries_;
};

// What to start. `program` containing a "/" is run as given; a bare name is looked up on this
// process's PATH.
struct SpawnRequest {
  std::filesystem::path program;
  std::vector<std::string> args;  // argv[1..]; argv[0] is the program text
  Environment env;
  std::optional<std::filesystem::path> cwd;
  bool stdin_pipe = false;  // false: standard input is /dev/null
};

// How a child ended: an exit code, or the signal that ended it.
struct ExitStatus {
  std::optional<int> code;
  std::optional<int> signal;
  bool success() const { return code == 0; }
};

// One started child. The destructor kills and reaps a child that was not waited for, so no
// zombie and no orphan outlives its owner.
class Child {
 public:
  // Starts the program with standard output and standard error on pipes. Fails with the
  // system's error when a pipe cannot be made, the working folder is unusable or the program
  // cannot be executed; nothing is left running then.
  static Result<Child, std::error_code> spawn(SpawnRequest request);

  Child(Child&& other) noexcept;
  Child& operator=(Child&&) noexcept;
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child();

  pid_t pid() const { return pid_; }
  // The read ends of the output pipes and the write end of the input pipe (when requested).
  UniqueFd& stdout_fd() { return out_; }
  UniqueFd& stderr_fd() { return err_; }
  UniqueFd& stdin_fd() { return in_; }

  // Asks without blocking whether the child has ended; nothing while it runs. Fails with the
  // system's error when the query fails.
  Result<std::optional<ExitStatus>, std::error_code> try_wait();
  // Blocks until the child ends.
  Result<ExitStatus, std::error_code> wait();
  // Sends SIGKILL and reaps the child; errors are ignored (the child may have just ended).
  void kill_and_reap();

 private:
  Child() = default;

  pid_t pid_ = -1;
  bool reaped_ = false;
  UniqueFd out_, err_, in_;
};

}  // namespace qm::gitops
