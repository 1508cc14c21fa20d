// The agent hub's confirmation: a request that needs the user's yes waits for the window's
// answer, the pending request is shown and refused, and an answer reaches its waiter once.
#include "qm/app/ssh_agent/agent_hub.h"

#include <algorithm>
#include <utility>

#include "agent_hub_parts.h"
#include "qm/app/events/events.h"
#include "qm/ssh/peer.h"

namespace qm::app {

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
  // This wall-clock time travels with the request; the wait below has its own monotonic deadline,
  // which a change of the system time does not move.
  request.deadline = deps_.clock.wall_ms() + std::chrono::milliseconds(kAgentWait).count();
  const std::uint64_t id = request.id;

  // Shared between the queue entry and this waiter, so the answer can still be read after the
  // entry has been removed.
  auto cell = std::make_shared<AnswerCell>();
  {
    std::lock_guard lock(mutex_);
    // Queued before the window opens, so that confirm_pending() already finds the request.
    pending_.push_back({std::move(request), cell, approval});
  }
  deps_.windows.confirm_window_open();
  emit_agent_confirm(deps_.events, ConfirmEventTarget::kAllWindows);

  std::optional<ConfirmAnswer> answer;
  {
    std::unique_lock wake(wake_mutex_);
    const auto deadline = deps_.clock.monotonic() + kAgentWait;
    // An answer given before the wait begins is seen by the predicate. A timeout or a release
    // without an answer leaves nullopt.
    deps_.clock.wait_until(wake_, wake, deadline,
                           [&] { return cell->value.has_value() || released_; });
    answer = cell->value;
  }

  bool empty = false;
  {
    std::lock_guard lock(mutex_);
    // Needed after a timeout or a release; an answered request was already taken out, and then
    // nothing is erased here.
    std::erase_if(pending_, [id](const Pending& p) { return p.request.id == id; });
    empty = pending_.empty();
  }
  if (empty)
    deps_.windows.confirm_window_hide();
  emit_agent_confirm(deps_.events, ConfirmEventTarget::kAllWindows);
  return answer;
}

void AgentHub::confirm_answer(std::uint64_t id, ConfirmAnswer answer) {
  std::lock_guard lock(mutex_);
  const auto it = std::find_if(pending_.begin(), pending_.end(),
                               [id](const Pending& p) { return p.request.id == id; });
  // A late or repeated answer finds no entry and is ignored.
  if (it == pending_.end())
    return;
  Pending answered = std::move(*it);
  pending_.erase(it);
  // With requests A1, B and A2 waiting, where A1 and A2 share an approval, "remember" on A1
  // releases A2 as well and leaves B queued.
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
  // All waiters share one condition variable, so all are woken and each checks its own cell.
  wake_.notify_all();
}

std::optional<PendingConfirm> AgentHub::confirm_pending() {
  std::lock_guard lock(mutex_);
  if (pending_.empty())
    return std::nullopt;
  // Shows the request that has waited longest; the count includes it.
  return PendingConfirm{pending_.front().request, pending_.size()};
}

void AgentHub::refuse_pending() {
  std::deque<Pending> taken;
  {
    std::lock_guard lock(mutex_);
    // The queue is emptied in one step, so a request that arrives later is not refused along with
    // these.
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

}  // namespace qm::app
