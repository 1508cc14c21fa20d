// app/tests/support/vault_test_bed.h — the headless back end with a real vault file in a temporary
// data folder, the in-memory platform (credential store, key credentials, clipboard with manual
// timers), recording hubs, log and account server, for the vault command tests.
#pragma once

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/app/command/invoke.h"
#include "qm/app/hubs/account_server.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/vault/vault.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_key_credentials.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/testing/cheap_kdf.h"
#include "qm/testing/temp_dir.h"

namespace qm::app::testbed {

// Argon2id at its floor: vault tests derive keys many times.
using qm::test::kCheapKdf;

// The answer of a command that answers nothing.
inline constexpr std::string_view kOk = R"({"ok":null})";
// The events a change of an item announces.
inline const std::vector<std::string> kItemsChanged = {"items-changed", "agent-changed"};

// An account server that answers as told and keeps what it was sent.
class FakeAccountServer final : public AccountServer {
 public:
  struct Sent {
    bool with_old_key = false;
    std::vector<std::uint8_t> new_auth_key;
    core::Bytes wrapped_vault_key;
  };

  bool connected(AppState&) override { return connected_; }
  Result<void, CmdError> change_password(AppState&, const std::optional<core::Key32>& old_auth_key,
                                         const core::Key32& new_auth_key,
                                         const core::Bytes& wrapped_vault_key) override {
    const auto key = new_auth_key.view();
    sent_.push_back({old_auth_key.has_value(), {key.begin(), key.end()}, wrapped_vault_key});
    if (failure_)
      return *failure_;
    return {};
  }

  void set_connected(bool connected) { connected_ = connected; }
  void fail_with(std::optional<CmdError> failure) { failure_ = std::move(failure); }
  const std::vector<Sent>& sent() const { return sent_; }

 private:
  bool connected_ = false;
  std::optional<CmdError> failure_;
  std::vector<Sent> sent_;
};

// One vault made per test program (master password "pw", with a recovery code) and closed, so
// that beds copy its file instead of paying for a key derivation each.
struct PreparedVault {
  qm::test::TempDir dir;
  std::string account_id;
  std::string secret_key;
  std::string recovery_code;
  core::Key32 vault_key;
};

// Made on first use and removed with its folder when the program ends.
inline const PreparedVault& prepared_vault() {
  static PreparedVault prepared;
  [[maybe_unused]] static const bool made = [] {
    auto created = core::vault_create(prepared.dir.path() / kVaultFileName, std::nullopt, "pw",
                                      kCheapKdf, true);
    if (!created.ok())
      std::abort();
    prepared.account_id = created->vault.account().id;
    prepared.secret_key = std::string(core::secret_key_to_text(created->secret_key).view());
    prepared.recovery_code =
        std::string(core::recovery_code_to_text(*created->recovery_code).view());
    prepared.vault_key = created->vault.unlocked()->vault_key.clone();
    return true;
  }();
  return prepared;
}

struct BedOptions {
  // The biometric layer; Linux's unsupported one when none.
  platform::KeyCredentials* credentials = nullptr;
  std::optional<Settings> settings;
  // The account server over the real sync client instead of the fake.
  bool sync_account_server = false;
};

class VaultTestBed {
 public:
  explicit VaultTestBed(BedOptions options = {}) : VaultTestBed(program_commands(), options) {}
  // As above with another command table.
  explicit VaultTestBed(CommandTable table, BedOptions options = {})
      : backend_(table),
        keystore_(store_),
        biometric_(options.credentials ? *options.credentials : unsupported_),
        clipboard_(backend_.clipboard(), timers_),
        sync_account_server_(keystore_),
        state_(dir_.path(), std::nullopt, options.settings.value_or(settings_default())),
        notifier_(state_, backend_.events(), backend_.states()),
        services_{keystore_,
                  biometric_,
                  clipboard_,
                  notifier_,
                  backend_.events(),
                  backend_.runtime(),
                  options.sync_account_server ? static_cast<AccountServer&>(sync_account_server_)
                                              : account_server_,
                  log_,
                  backend_.states()} {
    state_.set_new_vault_kdf(kCheapKdf);
    signals_.register_all(backend_.states());
    backend_.states().manage<AppState>(state_);
    backend_.states().manage<ChangeNotifier>(notifier_);
    backend_.states().manage<VaultServices>(services_);
  }
  // Detached jobs (the biometric re-enrolment) end before the states they use go away.
  ~VaultTestBed() { backend_.runtime().drain(); }

  // Puts a copy of the prepared vault into the data folder and the slot, locked or unlocked,
  // with its Secret Key kept in the credential store.
  void install_prepared(bool unlocked) {
    const PreparedVault& p = prepared_vault();
    std::filesystem::copy_file(p.dir.path() / kVaultFileName, state_.vault_path());
    auto vault = core::vault_open(state_.vault_path());
    if (!vault.ok())
      std::abort();
    if (unlocked && !core::vault_unlock_with_key(*vault, p.vault_key.clone()).ok())
      std::abort();
    // Straight into the store, as a previous run left it: the keystore's caches start empty.
    const std::string user =
        platform::keystore_user(p.account_id, platform::keystore_entries::kSecretKey);
    if (!store_
             .store(user, {reinterpret_cast<const std::uint8_t*>(p.secret_key.data()),
                           p.secret_key.size()})
             .ok())
      std::abort();
    state_.install_vault(std::move(vault).value());
  }

  // The call's answer as {"ok": ...} or {"err": ...}.
  std::string call(std::string_view name, std::string_view payload = "{}") {
    return answer_line(invoke(backend_.dispatcher(), name, payload));
  }
  // The names of the events sent since the last look, in order.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : backend_.events().take())
      names.push_back(std::move(e.name));
    return names;
  }

  const std::filesystem::path& data_dir() const { return dir_.path(); }
  HeadlessBackend& backend() { return backend_; }
  AppState& state() { return state_; }
  platform::MemorySecretStore& store() { return store_; }
  platform::Keystore& keystore() { return keystore_; }
  platform::ManualTimers& timers() { return timers_; }
  RecordingSignals& signals() { return signals_; }
  RecordingCommandLog& log() { return log_; }
  FakeAccountServer& account_server() { return account_server_; }
  // The account id of the open vault (empty with none).
  std::string account_id() {
    return state_.with_vault_slot(
        [](std::optional<core::Vault>& slot) { return slot ? slot->account().id : std::string(); });
  }
  bool unlocked() {
    return state_.with_vault_slot(
        [](std::optional<core::Vault>& slot) { return slot && slot->is_unlocked(); });
  }

 private:
  qm::test::TempDir dir_;
  HeadlessBackend backend_;
  platform::MemorySecretStore store_;
  platform::Keystore keystore_;
  platform::UnsupportedKeyCredentials unsupported_;
  platform::BiometricKeys biometric_;
  platform::ManualTimers timers_;
  platform::SecretClipboard clipboard_;
  RecordingSignals signals_;
  RecordingCommandLog log_;
  FakeAccountServer account_server_;
  SyncAccountServer sync_account_server_;
  AppState state_;
  ChangeNotifier notifier_;
  VaultServices services_;
};

}  // namespace qm::app::testbed
