// The agent hub's unlock wait: a request that meets a locked vault without a key cache waits
// for the unlock (or the user's dismissal of the prompt) while the program asks for it.
// Lock order: the hub mutex may be taken before the wake mutex, never after it.
#include "qm/app/ssh_agent/agent_hub.h"

#include <algorithm>

#include "agent_hub_parts.h"
#include "qm/app/events/events.h"
#include "qm/ssh/peer.h"

namespace qm::app {

void AgentHub::release_waiters() {
  std::deque<Pending> taken;
  std::vector<std::pair<std::uint64_t, std::shared_ptr<RefusalCell>>> waiters;
  {
    std::lock_guard lock(mutex_);
    taken.swap(pending_);
    waiters.swap(unlock_waiters_);
  }
  std::lock_guard wake(wake_mutex_);
  released_ = true;
  for (auto& p : taken) {
    if (!p.answer->value)
      p.answer->value = ConfirmAnswer::kDeny;
  }
  for (auto& w : waiters)
    w.second->refused = true;
  wake_.notify_all();
}

void AgentHub::set_unlocked(bool unlocked) {
  // Every change of the vault's state, also one the flag below does not show (locked and
  // unlocked again in between), drops keys kept from an unlock that is over.
  deps_.keys.forget_stale_keys();
  bool previous = false;
  {
    std::lock_guard wake(wake_mutex_);
    previous = std::exchange(unlocked_, unlocked);
    wake_.notify_all();
  }
  if (previous != unlocked) {
    std::lock_guard lock(mutex_);
    approvals_.clear();
    if (unlocked) {
      // Queued confirmations stay; the unlock-wait state starts afresh.
      unlock_waiting_.clear();
      unlock_refused_.clear();
      unlock_prompt_at_.reset();
      prompt_dismissed_ = false;
      return;
    }
  }
  if (!unlocked)
    refuse_pending();
}

AgentHub::UnlockRegistration AgentHub::unlock_wait(const ssh::AgentRequestContext& ctx,
                                                   std::uint64_t& waiter,
                                                   std::shared_ptr<RefusalCell>& refusal) {
  bool prompt = false;
  {
    std::lock_guard lock(mutex_);
    const std::string name = ssh::peer_client_name(ctx.chain);
    const auto now = deps_.clock.monotonic();
    if (unlock_refused_.contains(name))
      return UnlockRegistration::kRefused;
    if (!unlock_prompt_at_) {
      prompt = true;
    } else {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::seconds>(now - *unlock_prompt_at_).count();
      if (elapsed <= 29 && prompt_dismissed_)
        return UnlockRegistration::kRefused;
      prompt = elapsed > 29;
    }
    if (prompt) {
      unlock_prompt_at_ = now;
      prompt_dismissed_ = false;
    }
    unlock_waiting_.insert(name);
    waiter = ++unlock_waiter_seq_;
    refusal = std::make_shared<RefusalCell>();
    unlock_waiters_.emplace_back(waiter, refusal);
  }
  if (!prompt)
    return UnlockRegistration::kWaiting;
  deps_.windows.show_main_window();
  emit_agent_unlock(deps_.events, ssh::peer_description(ctx.chain));
  return UnlockRegistration::kPrompted;
}

void AgentHub::unlock_unregister(std::uint64_t waiter) {
  std::lock_guard lock(mutex_);
  std::erase_if(unlock_waiters_, [waiter](const auto& w) { return w.first == waiter; });
}

void AgentHub::unlock_dismissed() {
  {
    std::lock_guard lock(mutex_);
    if (unlock_waiting_.empty())
      return;
    {
      std::lock_guard wake(wake_mutex_);
      for (auto& w : unlock_waiters_)
        w.second->refused = true;
      wake_.notify_all();
    }
    unlock_waiters_.clear();
    unlock_refused_.merge(unlock_waiting_);
    unlock_waiting_.clear();
    unlock_prompt_at_ = deps_.clock.monotonic();
    prompt_dismissed_ = true;
  }
  deps_.log.info(kAgentLogTarget, "SSH Agent：用户关掉了解锁界面，拒绝等待解锁的请求");
  emit_agent_unlock(deps_.events, std::nullopt);
}

std::vector<ssh::AgentIdentity> AgentHub::list_identities(const ssh::AgentRequestContext& ctx) {
  const auto vault = deps_.keys.vault_state();
  if (!vault)
    return {};
  if (vault->unlocked)
    return identities_of_vault();
  if (auto cache = deps_.keys.cache_load()) {
    // A cache answers for the locked vault, an empty one included, without any prompt.
    std::vector<ssh::AgentIdentity> out;
    out.reserve(cache->keys.size());
    for (const auto& k : cache->keys)
      out.push_back({k.cached.name, k.key});
    return out;
  }

  std::uint64_t waiter = 0;
  std::shared_ptr<RefusalCell> refusal;
  if (unlock_wait(ctx, waiter, refusal) == UnlockRegistration::kRefused)
    return {};
  bool unlocked = false;
  {
    std::unique_lock wake(wake_mutex_);
    const auto deadline = deps_.clock.monotonic() + kAgentWait;
    deps_.clock.wait_until(wake_, wake, deadline,
                           [&] { return unlocked_ || refusal->refused || released_; });
    unlocked = unlocked_ && !refusal->refused;
  }
  unlock_unregister(waiter);
  return unlocked ? identities_of_vault() : std::vector<ssh::AgentIdentity>{};
}

}  // namespace qm::app
