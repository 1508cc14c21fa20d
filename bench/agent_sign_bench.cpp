// Sign requests over one agent connection: our agent against OpenSSH's ssh-agent holding the
// same key, Ed25519 and RSA-3072, 2,000 requests each, reporting median and p99 latency and the
// ratio of the p99s (ours / OpenSSH's). "quivermarsh" is the agent layer alone; "program" is the
// program's whole path through the agent hub (offered-key lookup, approval check, recent-use
// list) with a key that needs no confirmation, and "program-locked" the same from the key cache
// while the vault is locked.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/ssh/agent_service.h"
#include "qm/ssh/key_source_backend.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/wire.h"
#include "qm/testing/temp_dir.h"

namespace {

using namespace qm;
using namespace qm::ssh;

constexpr int kRequests = 2000;

extern "C" char** environ;

int run(std::vector<std::string> argv, const std::vector<std::string>& extra_env = {},
        pid_t* background = nullptr) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    env.emplace_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  std::vector<char*> args, envp;
  for (auto& a : argv)
    args.push_back(a.data());
  args.push_back(nullptr);
  for (auto& e : env)
    envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  if (posix_spawnp(&pid, args[0], &fa, nullptr, args.data(), envp.data()) != 0)
    return -1;
  posix_spawn_file_actions_destroy(&fa);
  if (background) {
    *background = pid;
    return 0;
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string slurp(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

int connect_to(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

class OneKey : public AgentKeySource {
 public:
  OneKey(std::string text, PublicKey key) : text_(std::move(text)), key_(std::move(key)) {}
  Result<std::vector<OfferedIdentity>, std::string> offered() override {
    return std::vector<OfferedIdentity>{{"id", "bench", key_}};
  }
  Result<SecretString, std::string> private_key(const std::string&) override {
    return SecretString(text_);
  }

 private:
  std::string text_;
  PublicKey key_;
};

// The hub's surroundings with one key of no confirmation, offered by an unlocked vault or
// served from a cache while locked.
class BenchSupply final : public app::AgentKeySupply {
 public:
  BenchSupply(std::string text, PublicKey key, bool locked)
      : text_(std::move(text)), key_(std::move(key)), locked_(locked) {
    app::CachePayload payload;
    payload.keys.push_back(
        {"id", "bench", "SHA256:-", key_.to_line(), SecretString(text_), false, false});
    cache_ = app::loaded_cache_of(std::move(payload));
  }
  std::optional<app::AgentVaultState> vault_state() override {
    return app::AgentVaultState{"account", !locked_};
  }
  Result<std::vector<OfferedKey>, app::CmdError> offered() override {
    OfferedKey k;
    k.id = "id";
    k.name = "bench";
    k.key = key_;
    k.confirm = false;
    return std::vector<OfferedKey>{std::move(k)};
  }
  Result<SecretString, app::CmdError> private_key(const std::string&) override {
    return SecretString(text_);
  }
  std::shared_ptr<const app::LoadedCache> cache_load() override { return cache_; }
  void cache_schedule_save() override {}
  void cache_delete() override {}

 private:
  std::string text_;
  PublicKey key_;
  bool locked_;
  std::shared_ptr<const app::LoadedCache> cache_;
};

class NoWindows final : public app::AgentWindows {
 public:
  void confirm_window_open() override {}
  void confirm_window_hide() override {}
  void show_main_window() override {}
};

class NoEvents final : public app::EventSink {
 public:
  void emit(std::string_view, std::string, std::optional<std::string_view>) override {}
};

// One program agent: its hub over the bench supply, served on a socket.
struct ProgramPath {
  BenchSupply supply;
  NoWindows windows;
  NoEvents events;
  app::SystemAgentClock clock;
  app::RecordingCommandLog log;
  app::AgentHub hub;
  AgentService service;

  ProgramPath(const std::string& text, const PublicKey& key, bool locked,
              const std::filesystem::path& socket)
      : supply(text, key, locked),
        hub({supply, windows, events, clock, log, {}, 0, {}}),
        service(std::make_shared<app::AgentHubBackend>(hub), socket) {
    hub.set_locked(!locked);
    service.start();
  }
  ~ProgramPath() { hub.release_waiters(); }
};

struct Setup {
  std::filesystem::path dir;
  std::map<std::string, PublicKey> keys;  // "ed25519", "rsa3072"
  std::map<std::string, std::string> texts;
  std::unique_ptr<AgentService> ours_ed, ours_rsa;
  std::unique_ptr<ProgramPath> program_ed, program_locked_ed;
  pid_t openssh_pid = -1;
  std::filesystem::path openssh_sock;
  bool ok = false;

  Setup() {
    dir = qm::test::make_temp_dir("agent-bench");
    const std::pair<const char*, std::vector<std::string>> kinds[] = {
        {"ed25519", {"-t", "ed25519"}}, {"rsa3072", {"-t", "rsa", "-b", "3072"}}};
    for (const auto& [name, args] : kinds) {
      std::vector<std::string> argv = {"ssh-keygen", "-q", "-N", "", "-f", (dir / name).string()};
      argv.insert(argv.end(), args.begin(), args.end());
      if (run(argv) != 0)
        return;
      auto key = parse_private_key(slurp(dir / name), "");
      if (!key)
        return;
      keys.emplace(name, key->public_key());
      texts[name] = std::string(std::move(private_key_to_openssh(*key)).value().view());
    }
    ours_ed = start_ours("ed25519");
    ours_rsa = start_ours("rsa3072");
    program_ed = std::make_unique<ProgramPath>(texts["ed25519"], keys.at("ed25519"), false,
                                               dir / "program" / "agent.sock");
    program_locked_ed = std::make_unique<ProgramPath>(texts["ed25519"], keys.at("ed25519"), true,
                                                      dir / "program-locked" / "agent.sock");
    openssh_sock = dir / "openssh.sock";
    if (run({"ssh-agent", "-D", "-a", openssh_sock.string()}, {}, &openssh_pid) != 0)
      return;
    for (int i = 0; i < 1000 && !std::filesystem::exists(openssh_sock); ++i) {
      ::usleep(1000);  // ssh-agent creates its socket right after start
    }
    for (const char* name : {"ed25519", "rsa3072"}) {
      if (run({"ssh-add", "-q", (dir / name).string()},
              {"SSH_AUTH_SOCK=" + openssh_sock.string()}) != 0) {
        return;
      }
    }
    ok = ours_ed && ours_rsa && program_ed->service.wait_started().running &&
         program_locked_ed->service.wait_started().running;
  }
  std::unique_ptr<AgentService> start_ours(const std::string& name) {
    auto s = std::make_unique<AgentService>(
        std::make_shared<KeySourceBackend>(std::make_shared<OneKey>(texts[name], keys.at(name))),
        dir / ("ours-" + name) / "agent.sock");
    s->start();
    if (!s->wait_started().running)
      return nullptr;
    return s;
  }
  ~Setup() {
    ours_ed.reset();
    ours_rsa.reset();
    program_ed.reset();
    program_locked_ed.reset();
    if (openssh_pid > 0) {
      ::kill(openssh_pid, SIGTERM);
      ::waitpid(openssh_pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }
};

Setup& setup() {
  static Setup s;
  return s;
}

std::map<std::string, double> g_p99;

std::vector<std::uint8_t> sign_request(const PublicKey& key, std::uint32_t flags) {
  WireWriter body;
  body.u8(13);
  body.string(key.blob());
  body.string(std::vector<std::uint8_t>(96, 0x5a));
  body.u32(flags);
  WireWriter frame;
  frame.u32(static_cast<std::uint32_t>(body.size()));
  frame.raw(body.view());
  return frame.copy();
}

bool round_trip(int fd, const std::vector<std::uint8_t>& request) {
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return false;
  }
  std::uint8_t header[4];
  if (::recv(fd, header, 4, MSG_WAITALL) != 4)
    return false;
  const std::uint32_t len = (header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
  std::vector<std::uint8_t> reply(len);
  return ::recv(fd, reply.data(), len, MSG_WAITALL) == static_cast<ssize_t>(len) && len > 0 &&
         reply[0] == 14;
}

void BM_Sign(benchmark::State& state, const std::string& agent, const std::string& key_name) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("set-up failed (ssh-keygen, ssh-agent or ssh-add missing?)");
    return;
  }
  const auto path = agent == "openssh"          ? s.openssh_sock
                    : agent == "program"        ? s.program_ed->service.socket_path()
                    : agent == "program-locked" ? s.program_locked_ed->service.socket_path()
                    : key_name == "ed25519"     ? s.ours_ed->socket_path()
                                                : s.ours_rsa->socket_path();
  const int fd = connect_to(path);
  const auto request = sign_request(s.keys.at(key_name), key_name == "ed25519" ? 0 : 4);
  std::vector<double> us;
  us.reserve(kRequests);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!round_trip(fd, request)) {
      state.SkipWithError("sign request failed");
      break;
    }
    const std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(d.count() / 1e6);
    us.push_back(d.count());
  }
  ::close(fd);
  if (us.empty())
    return;
  std::sort(us.begin(), us.end());
  const double p50 = us[us.size() / 2];
  const double p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  state.counters["median_us"] = p50;
  state.counters["p99_us"] = p99;
  g_p99[agent + "/" + key_name] = p99;
}

void register_all() {
  for (const char* key : {"ed25519", "rsa3072"}) {
    for (const char* agent : {"quivermarsh", "program", "program-locked", "openssh"}) {
      if (std::string_view(agent).starts_with("program") && std::string_view(key) != "ed25519")
        continue;
      benchmark::RegisterBenchmark((std::string("AgentSign/") + agent + "/" + key).c_str(),
                                   [agent = std::string(agent), key = std::string(key)](
                                       benchmark::State& st) { BM_Sign(st, agent, key); })
          ->Iterations(kRequests)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  register_all();
  benchmark::RunSpecifiedBenchmarks();
  const std::pair<const char*, const char*> kRatios[] = {{"quivermarsh", "ed25519"},
                                                         {"quivermarsh", "rsa3072"},
                                                         {"program", "ed25519"},
                                                         {"program-locked", "ed25519"}};
  for (const auto& [agent, key] : kRatios) {
    const auto ours = g_p99.find(std::string(agent) + "/" + key);
    const auto theirs = g_p99.find(std::string("openssh/") + key);
    if (ours != g_p99.end() && theirs != g_p99.end() && theirs->second > 0) {
      std::printf("p99 ratio %s (%s / openssh): %.3f\n", key, agent, ours->second / theirs->second);
    }
  }
  benchmark::Shutdown();
  return 0;
}
