// core/sync/vault_ref.h — the vault mutex and the optional open vault it guards, as the sync
// engine reaches them: one lock per database step, never across a request.
#pragma once

#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include "qm/core/sync/sync_error.h"
#include "qm/core/vault/vault.h"

namespace qm::core::sync {

// Borrowed from the application's shared state, which outlives every use.
struct VaultRef {
  std::mutex& mutex;
  std::optional<Vault>& vault;
};

// Runs `step(vault)` under the mutex and returns its value, its vault error carried as the Vault
// variant; fails with Vault(NotCreated) when no vault is open. `step` returns a DbResult.
template <class Step>
auto with_open_vault(VaultRef ref, Step&& step)
    -> SyncResult<typename std::invoke_result_t<Step&, Vault&>::value_type> {
  using Value = typename std::invoke_result_t<Step&, Vault&>::value_type;
  std::lock_guard lock(ref.mutex);
  if (!ref.vault)
    return SyncError(VaultError(VaultError::Kind::kNotCreated));
  auto result = step(*ref.vault);
  if (!result.ok())
    return SyncError(std::move(result).error());
  if constexpr (std::is_void_v<Value>)
    return {};
  else
    return std::move(result).value();
}

}  // namespace qm::core::sync
