// Our agent against OpenSSH's ssh-agent holding the same keys, Ed25519, ECDSA P-256 and RSA-3072:
// - AgentSign/<agent>/<key>: sign requests over one connection, 2,000 each;
// - AgentLogin/<agent>/<key>: what one ssh login asks of an agent: connect, list the identities,
//   sign once, close; 500 each.
// Each reports median and p99 latency; at the end the ratio of the p99s (ours / OpenSSH's) is
// printed, taken over the latencies of every repetition. "program" is the program's whole path
// through the agent hub (offered-key lookup, approval check, recent-use list) with a key that
// needs no confirmation, parsed once while the vault is unlocked as the program keeps it: these
// are the goal rows. "program-locked" is the same from the key cache while the vault is locked
// (the cached text is read for each request, as the program does then). "parse-per-request" is
// the agent layer alone over a key source that hands over the key text for every request, which
// is parsed each time: a path the program does not take, kept to show what a parse costs.
// - AgentLogin/vault-<n>/ed25519: the same login against the program's agent over a real vault
//   of n SSH key items (the offered keys and their private keys as the program reads and keeps
//   them), beside AgentLogin/openssh-<n>/ed25519, ssh-agent holding the same n keys.
// - KeySign/<key> signs with a key read once; ParseAndSign/<key> reads the stored text and signs,
//   as the agent does for every request. No agent is involved in these two.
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

#include <nlohmann/json.hpp>

#include "checked_run.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/ssh_agent/agent_cache.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/core/vault/item_store.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/ssh/agent_service.h"
#include "qm/ssh/private_key.h"
#include "qm/ssh/test/key_source_backend.h"
#include "qm/ssh/wire.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"

namespace {

using namespace qm;
using namespace qm::ssh;

// The 19 slowest of 2,000 requests and the 4 slowest of 500 logins lie above the element that
// percentile() takes as the p99.
constexpr int kRequests = 2000;
constexpr int kLogins = 500;
// The names serve as the file names of the generated keys, as keys of Setup's maps and as parts of
// the case names. The table of kinds in Setup must list the same names, because keys.at() throws
// for one that is missing.
constexpr const char* kKeyNames[] = {"ed25519", "ecdsa256", "rsa3072"};
// The numbers of SSH key items of the vault cases.
constexpr int kVaultSizes[] = {1, 10, 50};

extern "C" char** environ;

// Runs a program found on PATH with its output discarded and answers its exit code, or -1 if it
// could not be started or a signal ended it. With background set it answers 0 once the program has
// started, and the caller must later stop and reap the pid.
int run(std::vector<std::string> argv, const std::vector<std::string>& extra_env = {},
        pid_t* background = nullptr) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    env.emplace_back(*e);
  env.insert(env.end(), extra_env.begin(), extra_env.end());
  // The pointers lead into argv and env, which must not grow from here on, since growth could move
  // the strings. posix_spawnp wants both arrays closed by a null pointer.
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

// Answers a connected descriptor, which the caller closes, or -1.
int connect_to(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  // addr is zeroed and the copy leaves out the last byte, so the path stays null-terminated; a
  // longer one is cut short.
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The source behind parse-per-request: it hands over text, so the agent layer has to parse the key
// for each signature. Whatever id is asked for, the one key is answered.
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

// The hub's surroundings with one key of no confirmation, offered by an unlocked vault (parsed
// once, as the program keeps it) or served from a cache while locked.
class BenchSupply final : public app::AgentKeySupply {
 public:
  BenchSupply(std::string text, PublicKey key, bool locked)
      : text_(std::move(text)), key_(std::move(key)), locked_(locked) {
    // A text that does not parse leaves parsed_ null, and signing_key() then reports why.
    if (auto parsed = parse_stored_key(text_); parsed.ok())
      parsed_ = std::make_shared<const PrivateKey>(std::move(parsed).value());
    app::CachePayload payload;
    payload.keys.push_back(
        {"id", "bench", "SHA256:-", key_.to_line(), SecretString(text_), false, false});
    cache_ = app::loaded_cache_of(std::move(payload));
  }
  std::optional<app::AgentVaultState> vault_state() override {
    return app::AgentVaultState{"account", !locked_};
  }
  Result<app::OfferedSnapshot, app::CmdError> offered() override {
    OfferedKey k;
    k.id = "id";
    k.name = "bench";
    k.key = key_;
    k.confirm = false;
    return std::make_shared<const std::vector<OfferedKey>>(std::vector<OfferedKey>{std::move(k)});
  }
  // Shares the key parsed by the constructor, so a signature costs no parse here, in contrast to
  // OneKey.
  Result<std::shared_ptr<const PrivateKey>, SignError> signing_key(const std::string&) override {
    // The constructor kept no error, so the text is parsed once more to get it.
    if (!parsed_)
      return SignError::key(parse_stored_key(text_).error());
    return parsed_;
  }
  void forget_stale_keys() override {}
  std::shared_ptr<const app::LoadedCache> cache_load() override { return cache_; }
  void cache_schedule_save() override {}
  void cache_delete() override {}

 private:
  std::string text_;
  PublicKey key_;
  bool locked_;
  std::shared_ptr<const PrivateKey> parsed_;
  std::shared_ptr<const app::LoadedCache> cache_;
};

// Opens nothing: the keys of these cases need no confirmation, so no signature has to wait for a
// window.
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
  // The order of the members matters. The hub is built from the members above it and the service's
  // backend from the hub, so on destruction the service goes first and what it uses goes after it.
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
    // The hub is told the lock state before the service starts, so the first request already finds
    // it. Setup waits for the start itself.
    hub.set_unlocked(!locked);
    service.start();
  }
  ~ProgramPath() { hub.release_waiters(); }
};

// The program's agent over a real vault of n Ed25519 key items, and ssh-agent holding the same
// keys. The login signs with the key listed first.
struct VaultPath {
  std::filesystem::path dir;
  PublicKey first;
  std::unique_ptr<app::AppState> state;
  app::RecordingEventSink events;
  app::RecordingCommandLog log;
  platform::MemorySecretStore store;
  platform::Keystore keystore{store};
  app::Runtime runtime{1, 2};
  std::unique_ptr<app::AgentCache> cache;
  std::unique_ptr<app::ProgramKeySupply> supply;
  NoWindows windows;
  app::SystemAgentClock clock;
  std::unique_ptr<app::AgentHub> hub;
  std::unique_ptr<AgentService> service;
  pid_t openssh_pid = -1;
  std::filesystem::path openssh_sock;
  // Set by the last step of the constructor, so an early return leaves it false, and the
  // destructor must cope with an object built in part.
  bool ok = false;

  VaultPath(const std::filesystem::path& where, int keys) : dir(where) {
    std::filesystem::create_directories(dir);
    auto created = core::vault_create(dir / "vault.db", std::nullopt, "pw", test::kCheapKdf, false);
    if (!created.ok())
      return;
    std::vector<std::string> add = {"ssh-add", "-q"};
    for (int i = 0; i < keys; ++i) {
      auto key = generate_ed25519("");
      auto text = key.ok() ? private_key_to_openssh(*key)
                           : Result<SecretString, KeyError>(KeyError::invalid("no key"));
      if (!text.ok())
        return;
      // Counting from 100 gives the names one width: key-100 to key-149 sort in the order of
      // creation, while key-10 would sort before key-2.
      const std::string name = "key-" + std::to_string(100 + i);
      if (i == 0)
        first = key->public_key();
      const nlohmann::json body = {{"name", name},
                                   {"require_confirm", false},
                                   {"public_key", key->public_key().to_line()},
                                   {"private_key", std::string(text->view())},
                                   {"fingerprint", public_key_fingerprint(key->public_key())}};
      if (!core::vault_create_item(created->vault, core::ItemType::kSshKey, body).ok())
        return;
      const auto file = dir / name;
      std::ofstream(file) << text->view();
      // ssh-add refuses a private key file that others can read.
      std::filesystem::permissions(
          file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
      add.push_back(file.string());
    }
    // The vault moves into the state here, so the items had to be added to created->vault before
    // this point.
    state =
        std::make_unique<app::AppState>(dir, std::move(created->vault), app::settings_default());
    cache = std::make_unique<app::AgentCache>(
        app::AgentCacheDeps{*state, keystore, runtime, events, log});
    supply = std::make_unique<app::ProgramKeySupply>(*state, *cache);
    hub = std::make_unique<app::AgentHub>(
        app::AgentHubDeps{*supply, windows, events, clock, log, {}, 0, {}});
    hub->set_unlocked(true);
    service = std::make_unique<AgentService>(std::make_shared<app::AgentHubBackend>(*hub),
                                             dir / "program" / "agent.sock");
    service->start();
    openssh_sock = dir / "openssh.sock";
    // With -D ssh-agent stays in the foreground, so the pid is that of the agent itself and the
    // destructor can stop it.
    if (!service->wait_started().running ||
        run({"ssh-agent", "-D", "-a", openssh_sock.string()}, {}, &openssh_pid) != 0)
      return;
    for (int i = 0; i < 1000 && !std::filesystem::exists(openssh_sock); ++i)
      ::usleep(1000);  // ssh-agent creates its socket right after start
    ok = run(add, {"SSH_AUTH_SOCK=" + openssh_sock.string()}) == 0;
  }
  ~VaultPath() {
    // An early return of the constructor leaves hub null and the pid at -1, hence the two checks.
    // The service is reset before the hub that its backend works on is destroyed.
    if (hub)
      hub->release_waiters();
    service.reset();
    if (openssh_pid > 0) {
      ::kill(openssh_pid, SIGTERM);
      ::waitpid(openssh_pid, nullptr, 0);
    }
    runtime.drain();
  }
};

// Holds what the cases share: the key texts, our agents with one socket for each key, the vaults,
// and one ssh-agent with the three keys. A step that fails returns with ok still false, and the
// agent cases then report an error instead of measuring.
struct Setup {
  std::filesystem::path dir;
  std::map<std::string, PublicKey> keys;  // by the names of kKeyNames
  std::map<std::string, std::string> texts;
  std::map<std::string, std::unique_ptr<AgentService>> ours;  // parse-per-request, by key
  std::map<std::string, std::unique_ptr<ProgramPath>> program, program_locked;  // by key
  std::map<int, std::unique_ptr<VaultPath>> vaults;                             // by number of keys
  pid_t openssh_pid = -1;
  std::filesystem::path openssh_sock;
  bool ok = false;

  Setup() {
    dir = qm::test::make_temp_dir("agent-bench");
    const std::pair<const char*, std::vector<std::string>> kinds[] = {
        {"ed25519", {"-t", "ed25519"}},
        {"ecdsa256", {"-t", "ecdsa", "-b", "256"}},
        {"rsa3072", {"-t", "rsa", "-b", "3072"}}};
    for (const auto& [name, args] : kinds) {
      std::vector<std::string> argv = {"ssh-keygen", "-q", "-N", "", "-f", (dir / name).string()};
      argv.insert(argv.end(), args.begin(), args.end());
      if (run(argv) != 0)
        return;
      auto key = parse_private_key(slurp(dir / name), "");
      if (!key)
        return;
      keys.emplace(name, key->public_key());
      // Our agents get the key as our own writer puts it out, while ssh-agent loads the file that
      // ssh-keygen wrote; both hold the same key.
      texts[name] = std::string(std::move(private_key_to_openssh(*key)).value().view());
    }
    for (const char* name : kKeyNames) {
      ours[name] = start_ours(name);
      program[name] = std::make_unique<ProgramPath>(
          texts[name], keys.at(name), false, dir / ("program-" + std::string(name)) / "agent.sock");
      program_locked[name] = std::make_unique<ProgramPath>(
          texts[name], keys.at(name), true,
          dir / ("program-locked-" + std::string(name)) / "agent.sock");
    }
    // Each of these paths starts an ssh-agent of its own, because the number of keys held is what
    // the vault cases vary.
    for (const int n : kVaultSizes)
      vaults[n] = std::make_unique<VaultPath>(dir / ("vault-" + std::to_string(n)), n);
    openssh_sock = dir / "openssh.sock";
    if (run({"ssh-agent", "-D", "-a", openssh_sock.string()}, {}, &openssh_pid) != 0)
      return;
    for (int i = 0; i < 1000 && !std::filesystem::exists(openssh_sock); ++i) {
      ::usleep(1000);  // ssh-agent creates its socket right after start
    }
    for (const char* name : kKeyNames) {
      if (run({"ssh-add", "-q", (dir / name).string()},
              {"SSH_AUTH_SOCK=" + openssh_sock.string()}) != 0) {
        return;
      }
    }
    // The constructors of the program agents only started their services, so this is where their
    // start is waited for.
    const auto running = [](const auto& p) { return p.second->service.wait_started().running; };
    ok = std::all_of(ours.begin(), ours.end(), [](const auto& o) { return o.second != nullptr; }) &&
         std::all_of(vaults.begin(), vaults.end(), [](const auto& v) { return v.second->ok; }) &&
         std::all_of(program.begin(), program.end(), running) &&
         std::all_of(program_locked.begin(), program_locked.end(), running);
  }
  // Needs keys and texts filled for this name, and answers null if the agent does not come up.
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
    // The agents that have their sockets in the folder are taken down before the folder is
    // removed.
    ours.clear();
    program.clear();
    program_locked.clear();
    vaults.clear();
    if (openssh_pid > 0) {
      ::kill(openssh_pid, SIGTERM);
      ::waitpid(openssh_pid, nullptr, 0);
    }
    std::filesystem::remove_all(dir);
  }
};

// Built by the first case that asks for it and reused by the rest, outside the timed loops; it is
// taken down when the process ends.
Setup& setup() {
  static Setup s;
  return s;
}

// Every latency of every repetition, by case, agent and key, for the p99 ratios at the end.
std::map<std::string, std::vector<double>> g_latencies;

// Sorts its own copy and takes one element without interpolating: 2,000 values at 99 give index
// 1980, and the cap keeps a pct of 100 on the last element. The vector must not be empty, as
// size() - 1 would wrap around; report() keeps empty ones out.
double percentile(std::vector<double> us, std::size_t pct) {
  std::sort(us.begin(), us.end());
  return us[std::min(us.size() - 1, us.size() * pct / 100)];
}

// A frame is a four-byte big-endian length and then the message: here the length 1 and the single
// type byte 11.
std::vector<std::uint8_t> identities_request() {
  return {0, 0, 0, 1, 11};
}

// The body is the type 13, the key's blob, the data and the flags, with a length in front of the
// blob and of the data. For an Ed25519 key, whose blob has 51 bytes, that is 1 + 55 + 100 + 4 =
// 160 bytes.
std::vector<std::uint8_t> sign_request(const PublicKey& key, std::uint32_t flags) {
  WireWriter body;
  body.u8(13);
  body.string(key.blob());
  // What the 96 bytes say does not matter, but BM_KeySign and BM_ParseAndSign sign the same ones,
  // so the figures can be compared.
  body.string(std::vector<std::uint8_t>(96, 0x5a));
  body.u32(flags);
  WireWriter frame;
  frame.u32(static_cast<std::uint32_t>(body.size()));
  frame.raw(body.view());
  return frame.copy();
}

// Sends one request and reads the whole reply, which leaves the connection at the start of the
// next frame. The reply must have the expected type, 14 for a signature or 12 for the list of
// identities; a refusal by the agent has another type and so counts as a failure.
bool round_trip(int fd, const std::vector<std::uint8_t>& request, std::uint8_t answer = 14) {
  // MSG_NOSIGNAL makes a closed connection an error here; without it SIGPIPE would end the
  // benchmark.
  if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
      static_cast<ssize_t>(request.size())) {
    return false;
  }
  std::uint8_t header[4];
  // MSG_WAITALL, since a stream socket may hand over fewer bytes than asked for.
  if (::recv(fd, header, 4, MSG_WAITALL) != 4)
    return false;
  const std::uint32_t len = (header[0] << 24) | (header[1] << 16) | (header[2] << 8) | header[3];
  std::vector<std::uint8_t> reply(len);
  // A zero length fails before reply[0] is looked at.
  return ::recv(fd, reply.data(), len, MSG_WAITALL) == static_cast<ssize_t>(len) && len > 0 &&
         reply[0] == answer;
}

// ssh-agent has one socket for the three keys, our agents one for each key. A name other than the
// first three means parse-per-request.
std::filesystem::path socket_of(Setup& s, const std::string& agent, const std::string& key) {
  return agent == "openssh"          ? s.openssh_sock
         : agent == "program"        ? s.program.at(key)->service.socket_path()
         : agent == "program-locked" ? s.program_locked.at(key)->service.socket_path()
                                     : s.ours.at(key)->socket_path();
}

// With flags 0 an RSA signature would use SHA-1, the old ssh-rsa scheme; the flag asks for
// SHA-512. The other two kinds of key have a fixed hash.
std::uint32_t flags_for(const std::string& key) {
  return key == "rsa3072" ? kSshAgentRsaSha2_512 : 0;
}

// Sets the counters from this repetition alone, and adds its latencies to those of earlier
// repetitions under the same series name, which print_ratios() looks up.
void report(benchmark::State& state, const std::string& series, const std::vector<double>& us) {
  if (us.empty())
    return;
  state.counters["median_us"] = percentile(us, 50);
  state.counters["p99_us"] = percentile(us, 99);
  auto& all = g_latencies[series];
  all.insert(all.end(), us.begin(), us.end());
}

void BM_Sign(benchmark::State& state, const std::string& agent, const std::string& key_name) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("set-up failed (ssh-keygen, ssh-agent or ssh-add missing?)");
    return;
  }
  // One connection serves the whole case and is opened outside the timing. If that fails, fd is -1
  // and the first send turns it into an error.
  const int fd = connect_to(socket_of(s, agent, key_name));
  const auto request = sign_request(s.keys.at(key_name), flags_for(key_name));
  std::vector<double> us;
  us.reserve(kRequests);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!round_trip(fd, request)) {
      state.SkipWithError("sign request failed");
      break;
    }
    const std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - t0;
    // The library wants seconds: 250 microseconds are passed as 0.00025.
    state.SetIterationTime(d.count() / 1e6);
    us.push_back(d.count());
  }
  ::close(fd);
  report(state, "sign " + agent + "/" + key_name, us);
}

// Logins against the agent at path, each signing once with key; recorded under series.
void measure_logins(benchmark::State& state, const std::filesystem::path& path,
                    const PublicKey& key, std::uint32_t flags, const std::string& series) {
  const auto list = identities_request();
  const auto sign = sign_request(key, flags);
  std::vector<double> us;
  us.reserve(kLogins);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const int fd = connect_to(path);
    const bool ok = fd >= 0 && round_trip(fd, list, 12) && round_trip(fd, sign);
    // Closing belongs to the login and is timed with it; a failed exchange closes its descriptor
    // as well.
    if (fd >= 0)
      ::close(fd);
    if (!ok) {
      state.SkipWithError("login exchange failed");
      break;
    }
    const std::chrono::duration<double, std::micro> d = std::chrono::steady_clock::now() - t0;
    state.SetIterationTime(d.count() / 1e6);
    us.push_back(d.count());
  }
  report(state, series, us);
}

void BM_Login(benchmark::State& state, const std::string& agent, const std::string& key_name) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("set-up failed (ssh-keygen, ssh-agent or ssh-add missing?)");
    return;
  }
  measure_logins(state, socket_of(s, agent, key_name), s.keys.at(key_name), flags_for(key_name),
                 "login " + agent + "/" + key_name);
}

// agent is "vault" (the program's agent over the vault of n keys) or "openssh".
void BM_VaultLogin(benchmark::State& state, const std::string& agent, int n) {
  Setup& s = setup();
  if (!s.ok) {
    state.SkipWithError("set-up failed (ssh-keygen, ssh-agent or ssh-add missing?)");
    return;
  }
  const VaultPath& v = *s.vaults.at(n);
  // The flags are 0 because the vault's keys are Ed25519. For n = 10 the series is login
  // vault-10/ed25519 or login openssh-10/ed25519.
  measure_logins(state, agent == "vault" ? v.service->socket_path() : v.openssh_sock, v.first, 0,
                 "login " + agent + "-" + std::to_string(n) + "/ed25519");
}

// The key is parsed before the loop, so the difference to ParseAndSign is the cost of the parse.
void BM_KeySign(benchmark::State& state, const std::string& key_name) {
  Setup& s = setup();
  auto key = parse_stored_key(s.texts[key_name]);
  if (!key)
    return state.SkipWithError("key not read");
  const std::vector<std::uint8_t> data(96, 0x5a);
  for (auto _ : state)
    benchmark::DoNotOptimize(key_sign(*key, data, flags_for(key_name)));
}

void BM_ParseAndSign(benchmark::State& state, const std::string& key_name) {
  Setup& s = setup();
  const std::vector<std::uint8_t> data(96, 0x5a);
  for (auto _ : state) {
    auto key = parse_stored_key(s.texts[key_name]);
    if (!key)
      return state.SkipWithError("key not read");
    benchmark::DoNotOptimize(key_sign(*key, data, flags_for(key_name)));
  }
}

constexpr const char* kAgents[] = {"program", "program-locked", "parse-per-request", "openssh"};

void register_agent_case(const char* name, int iterations,
                         void (*run_case)(benchmark::State&, const std::string&,
                                          const std::string&)) {
  for (const char* key : kKeyNames) {
    for (const char* agent : kAgents) {
      // The lambda keeps the names as strings of its own, since it runs after this function has
      // returned. UseManualTime makes the library count the times that the case sets instead of
      // timing the loop.
      benchmark::RegisterBenchmark((std::string(name) + "/" + agent + "/" + key).c_str(),
                                   [agent = std::string(agent), key = std::string(key),
                                    run_case](benchmark::State& st) { run_case(st, agent, key); })
          ->Iterations(iterations)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
}

void register_all() {
  register_agent_case("AgentSign", kRequests, BM_Sign);
  register_agent_case("AgentLogin", kLogins, BM_Login);
  for (const int n : kVaultSizes) {
    for (const char* agent : {"vault", "openssh"}) {
      benchmark::RegisterBenchmark(
          ("AgentLogin/" + std::string(agent) + "-" + std::to_string(n) + "/ed25519").c_str(),
          [agent = std::string(agent), n](benchmark::State& st) { BM_VaultLogin(st, agent, n); })
          ->Iterations(kLogins)
          ->UseManualTime()
          ->Unit(benchmark::kMicrosecond);
    }
  }
  // These cases set no iteration count and no manual time, so the library chooses the count and
  // times the loop itself.
  for (const char* key : kKeyNames) {
    benchmark::RegisterBenchmark(
        (std::string("KeySign/") + key).c_str(),
        [key = std::string(key)](benchmark::State& st) { BM_KeySign(st, key); })
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(
        (std::string("ParseAndSign/") + key).c_str(),
        [key = std::string(key)](benchmark::State& st) { BM_ParseAndSign(st, key); })
        ->Unit(benchmark::kMicrosecond);
  }
}

// A case that was filtered out, or that failed at its first exchange, has no latencies, and its
// line is left out.
void print_ratios() {
  for (const char* series : {"sign", "login"}) {
    for (const char* key : kKeyNames) {
      const auto theirs = g_latencies.find(std::string(series) + " openssh/" + key);
      if (theirs == g_latencies.end())
        continue;
      const double theirs_p99 = percentile(theirs->second, 99);
      for (const char* agent : kAgents) {
        const auto ours = g_latencies.find(std::string(series) + " " + agent + "/" + key);
        if (std::string_view(agent) == "openssh" || ours == g_latencies.end() || theirs_p99 <= 0)
          continue;
        // Below 1 our p99 is the shorter one: 150 against 200 microseconds prints 0.750.
        std::printf("p99 ratio %s %s (%s / openssh, %zu and %zu requests): %.3f\n", series, key,
                    agent, ours->second.size(), theirs->second.size(),
                    percentile(ours->second, 99) / theirs_p99);
      }
    }
  }
  for (const int n : kVaultSizes) {
    const std::string size = std::to_string(n);
    const auto ours = g_latencies.find("login vault-" + size + "/ed25519");
    const auto theirs = g_latencies.find("login openssh-" + size + "/ed25519");
    if (ours == g_latencies.end() || theirs == g_latencies.end())
      continue;
    std::printf("login over a vault of %d keys: median %.1f us (openssh %.1f us), p99 ratio %.3f\n",
                n, percentile(ours->second, 50), percentile(theirs->second, 50),
                percentile(ours->second, 99) / percentile(theirs->second, 99));
  }
}

}  // namespace

int main(int argc, char** argv) {
  // The cases must be registered before the library runs them, and print_ratios() needs the
  // latencies they leave in g_latencies.
  register_all();
  return qm::bench::run_then_print(argc, argv, print_ratios);
}
