// gitops/process.cpp — posix_spawn wrapper. The child gets its own session (and so its own
// process group) so that a time-out can end git together with the helpers it started.
#include "qm/gitops/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>
#include <utility>

#include "qm/gitops/child_registry.h"

#include "os_error.h"

extern char** environ;

namespace qm::gitops {

namespace {

// The live children of Child::spawn. Every spawn holds `spawning` shared from before its child
// starts until the child is recorded, and a query holds it exclusively, so that a query never
// misses a child that is already running while spawns on several threads do not wait for each
// other (a spawn waits until the child has started its program).
struct ChildRegistry {
  std::shared_mutex spawning;
  std::mutex mutex;
  std::unordered_set<pid_t> pids;
};

ChildRegistry& child_registry() {
  static ChildRegistry registry;
  return registry;
}

void forget_child(pid_t pid) {
  ChildRegistry& r = child_registry();
  std::lock_guard lock(r.mutex);
  r.pids.erase(pid);
}

}  // namespace

bool is_own_child(pid_t pid) {
  ChildRegistry& r = child_registry();
  std::unique_lock no_spawn_under_way(r.spawning);
  std::lock_guard lock(r.mutex);
  return r.pids.contains(pid);
}

namespace {

std::string_view entry_name(std::string_view entry) {
  return entry.substr(0, entry.find('='));
}

struct Pipe {
  UniqueFd read, write;
};

Result<Pipe, std::error_code> make_pipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0)
    return fail(last_os_error());
  return Pipe{UniqueFd(fds[0]), UniqueFd(fds[1])};
}

// RAII holders so every exit path destroys the spawn attributes.
struct FileActions {
  posix_spawn_file_actions_t value;
  FileActions() { posix_spawn_file_actions_init(&value); }
  ~FileActions() { posix_spawn_file_actions_destroy(&value); }
};
struct SpawnAttr {
  posix_spawnattr_t value;
  SpawnAttr() { posix_spawnattr_init(&value); }
  ~SpawnAttr() { posix_spawnattr_destroy(&value); }
};

// Signals the child must see with their default action and nothing blocked, whatever this
// process (a GUI with its own handlers) has set up.
void reset_signals(SpawnAttr& attr) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGCHLD, SIGUSR1, SIGUSR2})
    sigaddset(&defaults, sig);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr.value, &defaults);
  posix_spawnattr_setsigmask(&attr.value, &none);
  // A new session: the child has no controlling terminal, so ssh cannot ask on /dev/tty, and
  // its process group can be ended as a whole.
  posix_spawnattr_setflags(&attr.value,
                           POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
}

ExitStatus decode_status(int status) {
  ExitStatus s;
  if (WIFEXITED(status))
    s.code = WEXITSTATUS(status);
  if (WIFSIGNALED(status))
    s.signal = WTERMSIG(status);
  return s;
}

}  // namespace

Environment Environment::inherited() {
  Environment env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e)
    env.entries_.emplace_back(*e);
  return env;
}

void Environment::set(std::string_view name, std::string_view value) {
  unset(name);
  SecretString entry;
  entry.reserve(name.size() + 1 + value.size());
  entry.append(name);
  entry.push_back('=');
  entry.append(value);
  entries_.push_back(std::move(entry));
}

void Environment::unset(std::string_view name) {
  std::erase_if(entries_, [&](const SecretString& e) { return entry_name(e.view()) == name; });
}

std::optional<std::string_view> Environment::get(std::string_view name) const {
  for (const SecretString& e : entries_) {
    std::string_view v = e.view();
    if (entry_name(v) == name && v.size() > name.size())
      return v.substr(name.size() + 1);
  }
  return std::nullopt;
}

Result<Child, std::error_code> Child::spawn(SpawnRequest request) {
  QM_TRY_ASSIGN(Pipe out, make_pipe());
  QM_TRY_ASSIGN(Pipe err, make_pipe());
  Pipe in;
  if (request.stdin_pipe) {
    QM_TRY_ASSIGN(in, make_pipe());
  }

  FileActions actions;
  if (request.stdin_pipe) {
    posix_spawn_file_actions_adddup2(&actions.value, in.read.get(), 0);
  } else {
    posix_spawn_file_actions_addopen(&actions.value, 0, "/dev/null", O_RDONLY, 0);
  }
  posix_spawn_file_actions_adddup2(&actions.value, out.write.get(), 1);
  posix_spawn_file_actions_adddup2(&actions.value, err.write.get(), 2);
  if (request.cwd)
    posix_spawn_file_actions_addchdir_np(&actions.value, request.cwd->c_str());
  // Vault database, agent socket and web-socket descriptors must never reach git or ssh.
  posix_spawn_file_actions_addclosefrom_np(&actions.value, 3);

  SpawnAttr attr;
  reset_signals(attr);

  const std::string program = request.program.string();
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (std::string& a : request.args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const SecretString& e : request.env.entries())
    envp.push_back(const_cast<char*>(e.view().data()));
  envp.push_back(nullptr);

  pid_t pid = -1;
  const bool search = program.find('/') == std::string::npos;
  ChildRegistry& registry = child_registry();
  std::shared_lock spawn_under_way(registry.spawning);
  int rc = search ? ::posix_spawnp(&pid, program.c_str(), &actions.value, &attr.value, argv.data(),
                                   envp.data())
                  : ::posix_spawn(&pid, program.c_str(), &actions.value, &attr.value, argv.data(),
                                  envp.data());
  if (rc != 0)
    return fail(std::error_code(rc, std::system_category()));
  {
    std::lock_guard lock(registry.mutex);
    registry.pids.insert(pid);
  }
  spawn_under_way.unlock();

  Child child;
  child.pid_ = pid;
  child.out_ = std::move(out.read);
  child.err_ = std::move(err.read);
  child.in_ = std::move(in.write);
  return child;
}

Child::Child(Child&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(std::exchange(other.reaped_, true)),
      out_(std::move(other.out_)),
      err_(std::move(other.err_)),
      in_(std::move(other.in_)) {}

Child& Child::operator=(Child&& other) noexcept {
  if (this != &other) {
    if (pid_ > 0 && !reaped_)
      kill_and_reap();
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = std::exchange(other.reaped_, true);
    out_ = std::move(other.out_);
    err_ = std::move(other.err_);
    in_ = std::move(other.in_);
  }
  return *this;
}

Child::~Child() {
  if (pid_ > 0 && !reaped_)
    kill_and_reap();
}

Result<std::optional<ExitStatus>, std::error_code> Child::try_wait() {
  if (reaped_)
    return fail(std::error_code(ECHILD, std::system_category()));
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, WNOHANG);
  } while (r < 0 && errno == EINTR);
  if (r < 0)
    return fail(last_os_error());
  if (r == 0)
    return std::optional<ExitStatus>{};
  reaped_ = true;
  forget_child(pid_);
  return std::optional<ExitStatus>{decode_status(status)};
}

Result<ExitStatus, std::error_code> Child::wait() {
  if (reaped_)
    return fail(std::error_code(ECHILD, std::system_category()));
  int status = 0;
  pid_t r;
  do {
    r = ::waitpid(pid_, &status, 0);
  } while (r < 0 && errno == EINTR);
  if (r < 0)
    return fail(last_os_error());
  reaped_ = true;
  forget_child(pid_);
  return decode_status(status);
}

void Child::kill_and_reap() {
  if (pid_ <= 0 || reaped_)
    return;
  // The whole group: git's own helpers would otherwise keep running and hold the pipes open.
  ::kill(-pid_, SIGKILL);
  ::kill(pid_, SIGKILL);
  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  reaped_ = true;
  forget_child(pid_);
}

}  // namespace qm::gitops
