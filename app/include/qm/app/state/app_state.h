// app/state/app_state.h — the one shared state behind every vault command and every background
// pass that reads or changes the vault: the vault slot behind the vault mutex and the settings
// behind the settings mutex.
//
// Register it once at start-up (`registry.manage<AppState>(state)`) and take it in a command
// row as `StateParam<AppState, "state">`. Reach the vault only through `with_vault` (or
// `with_open_vault`, where the store's own error is kept), the settings only through
// `with_settings` (changes) and `read_settings` (reads).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

#include "qm/app/command/cmd_error.h"
#include "qm/app/records/settings_record.h"
#include "qm/app/state/vault_errors.h"
#include "qm/core/crypto/kdf_params.h"
#include "qm/core/files/blob_claims.h"
#include "qm/core/result.h"
#include "qm/core/sync/vault_ref.h"
#include "qm/core/vault/vault.h"

namespace qm::app {

// The file name of the vault database inside the data directory.
inline constexpr std::string_view kVaultFileName = "vault.db";

namespace detail {
template <class R>
using vault_op_value_t = typename std::decay_t<R>::value_type;
}  // namespace detail

class AppState {
 public:
  // `vault` is the vault opened (locked) at start-up, or none when the data directory holds no
  // vault yet; `settings` are the settings loaded at start-up.
  // Every time rule of the commands and every write of the vault read the given clock, which
  // must outlive the state.
  AppState(std::filesystem::path data_dir, std::optional<core::Vault> vault, Settings settings,
           const Clock& clock = system_clock());
  AppState(const AppState&) = delete;
  AppState& operator=(const AppState&) = delete;

  // The data directory joined with "vault.db".
  const std::filesystem::path& vault_path() const { return vault_path_; }
  // The data directory; settings.json is saved there.
  const std::filesystem::path& data_dir() const { return data_dir_; }

  // Runs `op` on the open vault under the vault mutex and answers its value. `op` takes
  // `core::Vault&` and returns a Result whose error is a core::VaultError (converted with
  // cmd_error_from_core) or a CmdError (passed through). With no vault the answer is
  // not_initialized "本地保险库尚未创建" and `op` does not run. The mutex is released on every
  // path. `op` does vault work only: no events, no settings, no hub locks, no network.
  template <class Op>
  auto with_vault(Op&& op)
      -> Result<detail::vault_op_value_t<std::invoke_result_t<Op, core::Vault&>>, CmdError> {
    using Value = detail::vault_op_value_t<std::invoke_result_t<Op, core::Vault&>>;
    std::lock_guard lock(vault_mutex_);
    if (!vault_)
      return cmd_error_from_core(core::VaultError::Kind::kNotCreated);
    auto outcome = std::forward<Op>(op)(*vault_);
    if (!outcome.ok())
      return to_cmd_error(std::move(outcome).error());
    if constexpr (std::is_void_v<Value>)
      return {};
    else
      return std::move(outcome).value();
  }

  // Runs `op` on the open vault under the vault mutex as with_vault does, but answers what `op`
  // answers, the store's own error kept: for the steps whose refusal is told later or in other
  // words than a command's (a file of an import, a step of the blob transfer). With no vault the
  // answer is the vault's NotCreated, which `op`'s error type must take.
  template <class Op>
  auto with_open_vault(Op&& op) -> std::invoke_result_t<Op, core::Vault&> {
    std::lock_guard lock(vault_mutex_);
    if (!vault_)
      return core::VaultError(core::VaultError::Kind::kNotCreated);
    return std::forward<Op>(op)(*vault_);
  }

  // Runs `f` on the vault slot itself (empty or holding the open vault) under the vault mutex,
  // for the short reads and swaps that must see an empty slot: the lock routine, the lock-state
  // reads of the change notifier, the status read and the installation of a new vault.
  template <class F>
  auto with_vault_slot(F&& f) -> std::invoke_result_t<F, std::optional<core::Vault>&> {
    std::lock_guard lock(vault_mutex_);
    return std::forward<F>(f)(vault_);
  }

  // The vault mutex and slot as the sync pass takes them: one lock per database step, never
  // across a request to the account server. For the sync worker only.
  core::sync::VaultRef sync_vault_ref() { return {vault_mutex_, vault_}; }

  // Puts a newly created or opened vault into the slot, replacing whatever it held.
  void install_vault(core::Vault vault);

  // Applies `change` (taking `Settings&`) under the settings mutex, saves settings.json into the
  // data directory and answers a copy of the settings. A failed save answers "internal" with the
  // file error's text and the change stays in memory. Never takes the vault mutex.
  template <class Change>
  Result<Settings, CmdError> with_settings(Change&& change) {
    std::lock_guard lock(settings_mutex_);
    std::forward<Change>(change)(settings_);
    return save_settings_locked();
  }

  // Runs `f` on the settings (taking `const Settings&`) under the settings mutex, for reads.
  template <class F>
  auto read_settings(F&& f) const -> std::invoke_result_t<F, const Settings&> {
    std::lock_guard lock(settings_mutex_);
    return std::forward<F>(f)(settings_);
  }

  // A copy of the whole settings record.
  Settings settings_view() const;

  // Milliseconds since the Unix epoch as the vault commands' time rules read it (the 14 days
  // since the last master-password unlock), from the state's clock.
  std::int64_t now_ms() const;
  const Clock& clock() const { return *clock_.load(); }
  // Hands the state and its vault (the installed one and those installed later) another
  // clock, which must outlive them.
  void set_clock(const Clock& clock);

  // The blobs of the imports under way that no row names yet; the sweep at unlock spares them.
  core::BlobClaims& blob_claims() { return blob_claims_; }

  // The Argon2id parameters of every vault this state creates: 256 MiB, 3 passes, 4 lanes,
  // unless a test set cheaper ones.
  const core::KdfParams& new_vault_kdf() const { return new_vault_kdf_; }
  void set_new_vault_kdf(const core::KdfParams& params) { new_vault_kdf_ = params; }

 private:
  static CmdError to_cmd_error(const core::VaultError& error) { return cmd_error_from_core(error); }
  static CmdError to_cmd_error(CmdError error) { return error; }
  Result<Settings, CmdError> save_settings_locked();

  const std::filesystem::path data_dir_;
  const std::filesystem::path vault_path_;
  core::KdfParams new_vault_kdf_ = core::kKdfDefaults;
  std::atomic<const Clock*> clock_;

  // Never held together with settings_mutex_.
  std::mutex vault_mutex_;
  std::optional<core::Vault> vault_;

  mutable std::mutex settings_mutex_;
  Settings settings_;
  core::BlobClaims blob_claims_;
};

}  // namespace qm::app
