// The agent hub: signing with confirmation, the unlock wait, approvals and the recent-use list.
// Lock order: the hub mutex may be taken before the wake mutex, never after it; the wake mutex
// is the only one held while a request waits.
#include "qm/app/ssh_agent/agent_hub.h"

#include <algorithm>
#include <iterator>

#include "qm/app/events/events.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/ssh/known_hosts.h"
#include "qm/ssh/peer.h"
#include "qm/ssh/private_key.h"

namespace qm::app {

// A one-shot answer: set once under the wake mutex.
struct AgentHub::AnswerCell {
  std::optional<ConfirmAnswer> value;
};
// A one-shot refusal of an unlock waiter, set under the wake mutex.
struct AgentHub::RefusalCell {
  bool refused = false;
};

// The key a request names, with what the hub needs of it.
struct AgentHub::Matched {
  std::string id;
  std::string name;
  std::string fingerprint;
  bool confirm = true;
  const CachedKey* cached = nullptr;  // set while the vault is locked
};

namespace {

// known_hosts files larger than this are not read; the fingerprint is shown instead.
constexpr std::uintmax_t kMaxKnownHosts = 16 * 1024 * 1024;

std::optional<std::string> read_text_file(const std::filesystem::path& path) {
  auto text = read_whole_file(path, kMaxKnownHosts, FileLinks::kFollow);
  if (!text.ok() || !is_valid_utf8(*text))
    return std::nullopt;
  return std::move(text).value();
}

}  // namespace

std::string approval_key(const std::string& key_id, const std::vector<ssh::PeerProcess>& chain) {
  // NUL cannot occur in a key id or a path, so the parts cannot run into each other.
  std::string key = key_id;
  for (const auto& p : chain) {
    key.push_back('\0');
    key += p.path.value_or(p.name);
  }
  return key;
}

AgentHub::AgentHub(AgentHubDeps deps) : deps_(std::move(deps)) {
  deps_.clock.on_moved([this] {
    std::lock_guard lock(wake_mutex_);
    wake_.notify_all();
  });
}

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

bool AgentHub::exempt(const std::vector<ssh::PeerProcess>& chain) const {
  for (std::size_t i = 0; i < chain.size(); ++i) {
    if (chain[i].pid != deps_.own_pid)
      continue;
    // The program itself, or a child its own runner started and still tracks. Anything else
    // below the program (an editor or terminal it opened) is asked like any other client.
    if (i == 0)
      return true;
    return deps_.tracked_child && deps_.tracked_child(chain[i - 1].pid);
  }
  return false;
}

std::optional<std::string> AgentHub::host_of(const ssh::AgentRequestContext& ctx) const {
  if (!ctx.host_key)
    return std::nullopt;
  return known_host_name(*ctx.host_key);
}

std::string AgentHub::known_host_name(const ssh::PublicKey& host_key) const {
  if (const auto dir = deps_.ssh_dir ? deps_.ssh_dir() : std::nullopt) {
    if (const auto text = read_text_file(*dir / "known_hosts")) {
      if (auto name = ssh::known_hosts_name(*text, host_key))
        return std::move(*name);
    }
  }
  return ssh::public_key_fingerprint(host_key);
}

Result<ssh::SshSignature, ssh::SignError> AgentHub::handle_request(
    const ssh::AgentRequestContext& ctx, const ssh::PublicKey& key,
    std::span<const std::uint8_t> data, std::uint32_t flags) {
  // 1. While the vault is locked only the key cache can serve.
  const auto vault = deps_.keys.vault_state();
  std::shared_ptr<const LoadedCache> cache;
  if (vault && !vault->unlocked)
    cache = deps_.keys.cache_load();

  // 2, 3. The key among the cached or the offered keys.
  Matched match;
  bool found = false;
  if (cache) {
    for (const auto& k : cache->keys) {
      if (k.key.same_key(key)) {
        match = {k.cached.id, k.cached.name, k.cached.fingerprint, k.cached.confirm, &k.cached};
        found = true;
        break;
      }
    }
  } else {
    auto offered = deps_.keys.offered();
    if (!offered.ok())
      return ssh::SignError::unavailable(std::move(offered).error().message);
    for (const auto& k : **offered) {
      if (k.key.same_key(key)) {
        match = {k.id, k.name, k.fingerprint, k.confirm, nullptr};
        found = true;
        break;
      }
    }
  }
  if (!found)
    return ssh::SignError::not_offered();

  // 4, 5. Confirmation unless the key needs none, the program asks itself, or it was approved.
  if (match.confirm && !exempt(ctx.chain)) {
    const std::string approval = approval_key(match.id, ctx.chain);
    if (!is_approved(approval)) {
      const auto answer = confirm(ctx, match, approval);
      if (!answer || *answer == ConfirmAnswer::kDeny) {
        record_use(ctx, match.name, false);
        return ssh::SignError::refused();
      }
    }
  }

  // 6, 7. The private key, then the signature.
  auto signing = signing_key_of(match);
  if (!signing.ok()) {
    record_use(ctx, match.name, false);
    return std::move(signing).error();
  }
  auto signature = ssh::key_sign(**signing, data, flags);
  record_use(ctx, match.name, signature.ok());
  if (!signature.ok())
    return ssh::SignError::key(signature.error());
  return std::move(signature).value();
}

Result<std::shared_ptr<const ssh::PrivateKey>, ssh::SignError> AgentHub::signing_key_of(
    const Matched& match) {
  if (!match.cached)
    return deps_.keys.signing_key(match.id);
  auto parsed = ssh::parse_stored_key(match.cached->private_key.view());
  if (!parsed.ok())
    return ssh::SignError::key(parsed.error());
  return std::make_shared<const ssh::PrivateKey>(std::move(parsed).value());
}

std::optional<ConfirmAnswer> AgentHub::confirm(const ssh::AgentRequestContext& ctx,
                                               const Matched& key, const std::string& approval) {
  ConfirmRequest request;
  request.id = ++confirm_seq_;
  request.key_id = key.id;
  request.key_name = key.name;
  request.fingerprint = key.fingerprint;
  request.app = ssh::peer_app_name(ctx.chain);
  request.commands = ssh::peer_command_names(ctx.chain);
  request.origin = ssh::peer_client_name(ctx.chain);
  request.host = host_of(ctx);
  request.forwarded = ctx.forwarded;
  request.locked = key.cached != nullptr;
  request.deadline = deps_.clock.wall_ms() + std::chrono::milliseconds(kAgentWait).count();
  const std::uint64_t id = request.id;

  auto cell = std::make_shared<AnswerCell>();
  {
    std::lock_guard lock(mutex_);
    pending_.push_back({std::move(request), cell, approval});
  }
  deps_.windows.confirm_window_open();
  emit_agent_confirm(deps_.events, ConfirmEventTarget::kAllWindows);

  std::optional<ConfirmAnswer> answer;
  {
    std::unique_lock wake(wake_mutex_);
    const auto deadline = deps_.clock.monotonic() + kAgentWait;
    deps_.clock.wait_until(wake_, wake, deadline,
                           [&] { return cell->value.has_value() || released_; });
    answer = cell->value;
  }

  bool empty = false;
  {
    std::lock_guard lock(mutex_);
    std::erase_if(pending_, [id](const Pending& p) { return p.request.id == id; });
    empty = pending_.empty();
  }
  if (empty)
    deps_.windows.confirm_window_hide();
  emit_agent_confirm(deps_.events, ConfirmEventTarget::kAllWindows);
  return answer;
}

void AgentHub::record_use(const ssh::AgentRequestContext& ctx, const std::string& key_name,
                          bool allowed) {
  AgentLogEntry entry{deps_.clock.wall_ms(), key_name, ssh::peer_description(ctx.chain),
                      host_of(ctx), allowed};
  {
    std::lock_guard lock(mutex_);
    recent_.push_front(std::move(entry));
    if (recent_.size() > kRecentUses)
      recent_.resize(kRecentUses);
  }
  emit_change(deps_.events, ChangeEvent::kAgentChanged);
}

void AgentHub::confirm_answer(std::uint64_t id, ConfirmAnswer answer) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [id](const Pending& p) { return p.request.id == id; });
  if (it == pending_.end())
    return;
  Pending answered = std::move(*it);
  pending_.erase(it);
  std::vector<std::shared_ptr<AnswerCell>> same_pair;
  if (answer == ConfirmAnswer::kRemember) {
    // Only "remember" releases the other requests of the same key and client; "once" answers
    // its own request alone, so one click never signs more than the user saw.
    std::deque<Pending> others;
    for (auto& p : pending_) {
      if (p.approval == answered.approval)
        same_pair.push_back(p.answer);
      else
        others.push_back(std::move(p));
    }
    pending_.swap(others);
    approvals_.insert(answered.approval);
  }
  std::lock_guard wake(wake_mutex_);
  for (auto& cell : same_pair) {
    if (!cell->value)
      cell->value = ConfirmAnswer::kOnce;
  }
  if (!answered.answer->value)
    answered.answer->value = answer;
  wake_.notify_all();
}

std::optional<PendingConfirm> AgentHub::confirm_pending() {
  std::lock_guard lock(mutex_);
  if (pending_.empty())
    return std::nullopt;
  return PendingConfirm{pending_.front().request, pending_.size()};
}

void AgentHub::refuse_pending() {
  std::deque<Pending> taken;
  {
    std::lock_guard lock(mutex_);
    taken.swap(pending_);
  }
  {
    std::lock_guard wake(wake_mutex_);
    for (auto& p : taken) {
      if (!p.answer->value)
        p.answer->value = ConfirmAnswer::kDeny;
    }
    wake_.notify_all();
  }
  deps_.windows.confirm_window_hide();
}

void AgentHub::reset() {
  {
    std::lock_guard lock(mutex_);
    approvals_.clear();
    recent_.clear();
  }
  deps_.keys.cache_delete();
  refuse_pending();
  emit_change(deps_.events, ChangeEvent::kAgentChanged);
}

bool AgentHub::is_approved(const std::string& approval) const {
  std::lock_guard lock(mutex_);
  return approvals_.contains(approval);
}

std::vector<AgentLogEntry> AgentHub::recent() const {
  std::lock_guard lock(mutex_);
  return {recent_.begin(), recent_.end()};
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

std::vector<ssh::AgentIdentity> AgentHub::identities_of_vault() {
  auto offered = deps_.keys.offered();
  if (!offered.ok()) {
    deps_.log.warn(kAgentLogTarget, "SSH Agent 读取私钥失败：" + offered.error().message);
    return {};
  }
  std::vector<ssh::AgentIdentity> out;
  out.reserve((*offered)->size());
  for (const auto& k : **offered)
    out.push_back({k.name, k.key});
  return out;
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
