// The agent hub: who is exempt from confirmation, host names for the prompt, approvals, the
// recent-use list and the vault's identities. Signing, confirmation and the unlock wait have
// files of their own (agent_signing.cpp, agent_confirmation.cpp, agent_unlock_wait.cpp).
// Lock order: the hub mutex may be taken before the wake mutex, never after it; the wake mutex
// is the only one held while a request waits.
#include "qm/app/ssh_agent/agent_hub.h"

#include "qm/app/events/events.h"
#include "qm/core/util/file_read.h"
#include "qm/core/util/utf8.h"
#include "qm/ssh/known_hosts.h"
#include "qm/ssh/peer.h"
#include "qm/ssh/public_key.h"

namespace qm::app {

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

}  // namespace qm::app
