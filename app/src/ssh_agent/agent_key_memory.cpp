// The agent's kept keys: checked against the vault's stamp under the vault mutex at every use.
#include "qm/app/ssh_agent/agent_key_memory.h"

#include "qm/app/ssh/offered_keys.h"
#include "qm/app/state/app_state.h"
#include "qm/core/vault/item_store.h"

namespace qm::app {

std::optional<std::string> AgentKeyMemory::selection() const {
  // The settings mutex is released before the vault mutex is taken.
  return state_.read_settings([](const Settings& s) { return s.ssh_key_group; });
}

// The three are dropped together, so a parsed key never outlives the stamp it was checked under.
void AgentKeyMemory::forget() {
  stamp_.reset();
  keys_.reset();
  parsed_.clear();
}

// Must run inside a vault access, as both callers do, because the kept fields have no lock of
// their own.
core::DbResult<void> AgentKeyMemory::refresh(core::Vault& vault,
                                             const std::optional<std::string>& selection) {
  auto now = core::vault_stamp(vault);
  // Without a current stamp the kept keys cannot be shown to be up to date, so they are dropped.
  if (!now.ok()) {
    forget();
    return std::move(now).error();
  }
  // The selection belongs to the stamp because another group changes the offered keys even when
  // the vault is unchanged.
  if (stamp_ && *stamp_ == Stamp{*now, selection})
    return {};
  // Dropped before reading, so a failed read leaves nothing behind instead of old keys.
  forget();
  QM_TRY_ASSIGN(auto read, vault_ssh_offered_keys(vault, selection));
  // Taken again after the reading, in case reading wrote anything.
  QM_TRY_ASSIGN(const core::VaultStamp after, core::vault_stamp(vault));
  keys_ = std::make_shared<const std::vector<ssh::OfferedKey>>(std::move(read.keys));
  stamp_ = Stamp{after, selection};
  return {};
}

Result<OfferedSnapshot, CmdError> AgentKeyMemory::offered() {
  const auto selected = selection();
  return state_.with_vault([&](core::Vault& vault) -> core::DbResult<OfferedSnapshot> {
    QM_TRY(refresh(vault, selected));
    return keys_;
  });
}

Result<std::shared_ptr<const ssh::PrivateKey>, ssh::SignError> AgentKeyMemory::signing_key(
    const std::string& id) {
  using Parsed = Result<std::shared_ptr<const ssh::PrivateKey>, ssh::SignError>;
  const auto selected = selection();
  // There are two layers of result: a vault error is the outer one and becomes "unavailable",
  // while a key that does not parse is the inner one and is passed on as it is.
  auto found = state_.with_vault([&](core::Vault& vault) -> core::DbResult<Parsed> {
    QM_TRY(refresh(vault, selected));
    if (const auto kept = parsed_.find(id); kept != parsed_.end())
      return Parsed(kept->second);
    QM_TRY_ASSIGN(const SecretString text, core::vault_get_item_field(vault, id, "private_key"));
    auto key = ssh::parse_stored_key(text.view());
    if (!key.ok())
      return Parsed(ssh::SignError::key(key.error()));
    auto shared = std::make_shared<const ssh::PrivateKey>(std::move(key).value());
    // Only a key that parsed is kept; a failed one is read and parsed again on the next call.
    parsed_.emplace(id, shared);
    return Parsed(std::move(shared));
  });
  if (!found.ok())
    return ssh::SignError::unavailable(std::move(found).error().message);
  return std::move(found).value();
}

void AgentKeyMemory::forget_stale() {
  state_.with_vault_slot([&](std::optional<core::Vault>& slot) {
    // The unlock serial tells one unlocking from the next: keys stamped under serial 4 are dropped
    // when the vault is now at 5. The is_unlocked test has to come before unlocked() is used.
    if (!slot || !slot->is_unlocked() || !stamp_ ||
        stamp_->vault.unlock != slot->unlocked()->serial)
      forget();
  });
}

bool AgentKeyMemory::holds_keys() {
  // The slot is not looked at; the call is made for its lock, under which the kept keys are also
  // changed.
  return state_.with_vault_slot(
      [&](std::optional<core::Vault>&) { return keys_ != nullptr || !parsed_.empty(); });
}

}  // namespace qm::app
