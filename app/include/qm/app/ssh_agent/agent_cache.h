// app/ssh_agent/agent_cache.h — the agent's key cache: an encrypted copy of the offered keys in
// "agent-cache.bin" beside the vault, sealed with a key of its own kept per account in the
// credential store, so that the agent can list and sign while the vault is locked when the user
// asked for it ("ssh_agent_persist" in the SSH mode "agent").
//
// File: the account id, a line feed, then an envelope of the compact CachePayload under the
// agent-cache associated data of that account id. Written whole through "agent-cache.tmp",
// both created 0600.
#pragma once

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "qm/app/command/cmd_error.h"
#include "qm/app/command/runtime.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/ssh_agent/cache_payload.h"
#include "qm/core/crypto/key32.h"
#include "qm/core/result.h"
#include "qm/platform/keystore.h"

namespace qm::app {

class AppState;

inline constexpr std::string_view kAgentCacheFile = "agent-cache.bin";
inline constexpr std::string_view kAgentCacheTemp = "agent-cache.tmp";

struct AgentCacheDeps {
  AppState& state;
  platform::Keystore& keystore;
  // Scheduled saves run on its blocking pool.
  Runtime& runtime;
  EventSink& events;
  CommandLog& log;
};

class AgentCache {
 public:
  explicit AgentCache(AgentCacheDeps deps) : deps_(deps) {}
  // Waits for a scheduled save that is still running or waiting to run.
  ~AgentCache();
  AgentCache(const AgentCache&) = delete;
  AgentCache& operator=(const AgentCache&) = delete;

  // The SSH mode is "agent" and the keys are kept available while locked.
  bool wanted() const;
  // None when no vault exists, else its account id and whether it is unlocked.
  std::optional<AgentVaultState> vault_state() const;
  std::filesystem::path path() const;

  // The cache, read once and then answered from memory until a save or delete; none when it is
  // not wanted, absent, of another account, unreadable or sealed with another key (the last two
  // logged). Touches the disk and the credential store.
  std::shared_ptr<const LoadedCache> load();
  // The loaded cache's key count and save time, without reading anything.
  std::optional<std::pair<std::size_t, std::int64_t>> info() const;
  // Writes the offered keys of the unlocked vault when wanted and changed since the loaded
  // cache; "agent-changed" after a write. Does nothing while locked or when not wanted.
  // Fails with the offered keys' or private keys' error, "keystore", "internal" or "io"; the
  // previous file and loaded cache then stay.
  Result<void, CmdError> save();
  // Starts one save on the blocking pool unless one waits to start already.
  void schedule_save();
  // Deletes the file and the cache key of every account involved, forgets the loaded cache and
  // announces "agent-changed"; failures are logged only.
  void remove();

  // The account's cache key: remembered, else read from the credential store (a value of
  // another length counts as absent), else created and stored when `create`.
  Result<std::optional<core::Key32>, CmdError> key(const std::string& account_id, bool create);

 private:
  // The loaded state: nullopt = not read; a null pointer = read and absent.
  using Loaded = std::optional<std::shared_ptr<const LoadedCache>>;
  std::shared_ptr<const LoadedCache> read_file();
  Result<std::vector<CachedKey>, CmdError> collect_keys();

  AgentCacheDeps deps_;
  mutable std::mutex cache_mutex_;
  Loaded loaded_;
  std::mutex key_mutex_;
  std::optional<std::pair<std::string, core::Key32>> remembered_key_;
  std::mutex save_mutex_;
  std::atomic<bool> save_scheduled_{false};
  std::mutex flight_mutex_;
  std::condition_variable flight_done_;
  int saves_in_flight_ = 0;
};

// The hub's supply over the application state, the keys it keeps from the vault and the cache.
class ProgramKeySupply final : public AgentKeySupply {
 public:
  ProgramKeySupply(AppState& state, AgentCache& cache) : memory_(state), cache_(cache) {}
  std::optional<AgentVaultState> vault_state() override { return cache_.vault_state(); }
  Result<OfferedSnapshot, CmdError> offered() override { return memory_.offered(); }
  Result<std::shared_ptr<const ssh::PrivateKey>, ssh::SignError> signing_key(
      const std::string& id) override {
    return memory_.signing_key(id);
  }
  void forget_stale_keys() override { memory_.forget_stale(); }
  AgentKeyMemory& memory() { return memory_; }
  std::shared_ptr<const LoadedCache> cache_load() override { return cache_.load(); }
  void cache_schedule_save() override { cache_.schedule_save(); }
  void cache_delete() override { cache_.remove(); }

 private:
  AgentKeyMemory memory_;
  AgentCache& cache_;
};

}  // namespace qm::app
