// The agent hub's signing: the key a request names (from the cache while the vault is locked),
// confirmation when the key asks for it, then the signature and the recent-use entry.
#include "qm/app/ssh_agent/agent_hub.h"

#include <memory>
#include <utility>

#include "agent_hub_parts.h"
#include "qm/app/events/events.h"
#include "qm/ssh/peer.h"
#include "qm/ssh/private_key.h"

namespace qm::app {

Result<ssh::SshSignature, ssh::SignError> AgentHub::handle_request(
    const ssh::AgentRequestContext& ctx, const ssh::PublicKey& key,
    std::span<const std::uint8_t> data, std::uint32_t flags) {
  // While the vault is locked only the key cache can serve.
  const auto vault = deps_.keys.vault_state();
  std::shared_ptr<const LoadedCache> cache;
  if (vault && !vault->unlocked)
    cache = deps_.keys.cache_load();

  // The key among the cached or the offered keys.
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

  // Confirmation unless the key needs none, the program asks itself, or it was approved.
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

  // The private key, then the signature.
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

}  // namespace qm::app
