// app/ssh_agent/agent_hub.h — the SSH agent's shared state and its answers to signing requests:
// which key is meant, whether the user must confirm the use, the confirmation queue with its
// one-shot answers and 60-second wait, the approvals remembered until the lock state changes,
// the recent-use list, and the wait of identities requests for the unlock.
//
// Built once at start-up, before any agent connection exists, and kept for the program's life.
// Its mutex is never held across a wait, an event, a window request or disk access.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "qm/app/command/cmd_error.h"
#include "qm/app/events/event_sink.h"
#include "qm/app/hubs/agent_signals.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/ssh_agent/agent_clock.h"
#include "qm/app/ssh_agent/agent_key_memory.h"
#include "qm/app/ssh_agent/agent_records.h"
#include "qm/app/ssh_agent/agent_vocabulary.h"
#include "qm/app/ssh_agent/cache_payload.h"
#include "qm/core/result.h"
#include "qm/core/util/secret.h"
#include "qm/ssh/agent_session.h"
#include "qm/ssh/offered_keys.h"

namespace qm::app {

inline constexpr std::string_view kAgentLogTarget = "quivermarsh_lib::ssh_agent";
// How long a confirmation or an unlock is waited for.
inline constexpr std::chrono::seconds kAgentWait{60};
inline constexpr std::size_t kRecentUses = 20;

// The vault as the agent sees it.
struct AgentVaultState {
  std::string account_id;
  bool unlocked = false;
};

// What the hub needs of the vault and of the key cache. The program's implementation works over
// AppState and the agent's cache; tests may substitute their own.
class AgentKeySupply {
 public:
  virtual ~AgentKeySupply() = default;
  // None when no vault exists.
  virtual std::optional<AgentVaultState> vault_state() = 0;
  // The offered keys of the unlocked vault (not_initialized, locked, or a store error).
  virtual Result<OfferedSnapshot, CmdError> offered() = 0;
  // The item's private key, parsed: unavailable with the vault's text, or the key library's
  // refusal of the stored text.
  virtual Result<std::shared_ptr<const ssh::PrivateKey>, ssh::SignError> signing_key(
      const std::string& id) = 0;
  // Drops the keys kept from a vault that is gone, locked or unlocked anew since; called at
  // every change of the vault's state.
  virtual void forget_stale_keys() = 0;
  // The key cache while the vault is locked; none when it is off, absent or unreadable. May
  // touch the disk and the credential store.
  virtual std::shared_ptr<const LoadedCache> cache_load() = 0;
  virtual void cache_schedule_save() = 0;
  // Deletes the cache file and keys; announces "agent-changed" itself.
  virtual void cache_delete() = 0;
};

// The windows the hub asks for; every call returns at once (the work is posted).
class AgentWindows {
 public:
  virtual ~AgentWindows() = default;
  virtual void confirm_window_open() = 0;
  virtual void confirm_window_hide() = 0;
  virtual void show_main_window() = 0;
};

// Where the hub's surroundings come from; every reference must outlive the hub.
struct AgentHubDeps {
  AgentKeySupply& keys;
  AgentWindows& windows;
  EventSink& events;
  AgentClock& clock;
  CommandLog& log;
  // The user's .ssh folder, for known_hosts; none when the home folder is unknown.
  std::function<std::optional<std::filesystem::path>()> ssh_dir;
  // This program's process id, and whether a pid is a live child that the program's own git or
  // ssh runner started and still tracks: a request from such a child needs no confirmation.
  std::uint32_t own_pid = 0;
  std::function<bool(std::uint32_t)> tracked_child = {};
};

class AgentHub final : public AgentSignals {
 public:
  explicit AgentHub(AgentHubDeps deps);
  AgentHub(const AgentHub&) = delete;
  AgentHub& operator=(const AgentHub&) = delete;

  // Refuses every queued confirmation and every request waiting for the unlock, without asking
  // any window, and lets no later request wait; for the agent's end, so that no connection
  // stays blocked in the hub.
  void release_waiters();

  // A signing request: the signature, or the refusal the session logs and answers FAILURE
  // with. Blocks the calling connection while the user decides (at most kAgentWait).
  Result<ssh::SshSignature, ssh::SignError> handle_request(const ssh::AgentRequestContext& ctx,
                                                           const ssh::PublicKey& key,
                                                           std::span<const std::uint8_t> data,
                                                           std::uint32_t flags);
  // An identities request: the offered keys (name as comment); while locked the cached keys, or
  // after a wait for the unlock (at most kAgentWait) the offered keys; an empty list otherwise.
  std::vector<ssh::AgentIdentity> list_identities(const ssh::AgentRequestContext& ctx);

  // The user closed the unlock prompt (main window closed, panel hidden): every request that
  // waits for the unlock is refused, and these clients are refused at once until the unlock.
  void unlock_dismissed();
  // AgentSignals: records the vault's lock state (called at every "vault-changed").
  void set_unlocked(bool unlocked) override;
  void schedule_cache_save() override { deps_.keys.cache_schedule_save(); }

  // The window's answer to the request with that id; unknown ids are ignored.
  void confirm_answer(std::uint64_t id, ConfirmAnswer answer);
  // The first queued request and the queue's length; none when nothing waits.
  std::optional<PendingConfirm> confirm_pending();
  // Every queued request is answered deny and the confirmation window hidden.
  void refuse_pending();
  // Account switch and local wipe: approvals and recent uses forgotten, cache deleted, queue
  // refused, "agent-changed".
  void reset();

  // Whether "remember" approved this key for this client chain (approval_key) since the last
  // change of the lock state.
  bool is_approved(const std::string& approval) const;
  // Newest first, at most kRecentUses.
  std::vector<AgentLogEntry> recent() const;
  // The first host pattern of the first clear known_hosts line holding the key, else the key's
  // fingerprint.
  std::string known_host_name(const ssh::PublicKey& host_key) const;

 private:
  struct AnswerCell;
  struct RefusalCell;
  struct Pending {
    ConfirmRequest request;
    std::shared_ptr<AnswerCell> answer;
    std::string approval;  // the key of the approval "remember" would record
  };
  struct Matched;

  enum class UnlockRegistration : std::uint8_t { kRefused, kWaiting, kPrompted };
  UnlockRegistration unlock_wait(const ssh::AgentRequestContext& ctx, std::uint64_t& waiter,
                                 std::shared_ptr<RefusalCell>& refusal);
  void unlock_unregister(std::uint64_t waiter);
  std::vector<ssh::AgentIdentity> identities_of_vault();

  // The matched key's parsed private key: from the cached text, or kept by the supply.
  Result<std::shared_ptr<const ssh::PrivateKey>, ssh::SignError> signing_key_of(
      const Matched& match);
  bool exempt(const std::vector<ssh::PeerProcess>& chain) const;
  std::optional<ConfirmAnswer> confirm(const ssh::AgentRequestContext& ctx, const Matched& key,
                                       const std::string& approval);
  void record_use(const ssh::AgentRequestContext& ctx, const std::string& key_name, bool allowed);
  std::optional<std::string> host_of(const ssh::AgentRequestContext& ctx) const;

  AgentHubDeps deps_;
  std::atomic<std::uint64_t> confirm_seq_{0};

  // Everything a blocked request waits for (answers, refusals, the unlocked flag) is set under
  // this mutex and announced on the condition; the hub mutex below is separate and never held
  // while waiting.
  std::mutex wake_mutex_;
  std::condition_variable wake_;
  bool unlocked_ = false;
  bool released_ = false;  // the agent ends: nothing waits any more

  mutable std::mutex mutex_;
  std::deque<Pending> pending_;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<RefusalCell>>> unlock_waiters_;
  std::uint64_t unlock_waiter_seq_ = 0;
  std::optional<AgentClock::Instant> unlock_prompt_at_;
  bool prompt_dismissed_ = false;
  std::set<std::string> unlock_waiting_;
  std::set<std::string> unlock_refused_;
  std::deque<AgentLogEntry> recent_;
  std::set<std::string> approvals_;
};

// The approval key of a key and a client chain: the key id with the executable path of every
// process of the chain (the name where the path is unknown), so that a process merely named
// like an approved program does not inherit its approval.
std::string approval_key(const std::string& key_id, const std::vector<ssh::PeerProcess>& chain);

// The agent backend of the sessions: forwards both requests to the hub.
class AgentHubBackend final : public ssh::AgentBackend {
 public:
  explicit AgentHubBackend(AgentHub& hub) : hub_(hub) {}
  std::vector<ssh::AgentIdentity> list_identities(const ssh::AgentRequestContext& ctx) override {
    return hub_.list_identities(ctx);
  }
  Result<ssh::SshSignature, ssh::SignError> sign(const ssh::AgentRequestContext& ctx,
                                                 const ssh::PublicKey& key,
                                                 std::span<const std::uint8_t> data,
                                                 std::uint32_t flags) override {
    return hub_.handle_request(ctx, key, data, flags);
  }

 private:
  AgentHub& hub_;
};

}  // namespace qm::app
