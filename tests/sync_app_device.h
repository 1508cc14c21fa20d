// tests/sync_app_device.h — the program's back end over one data folder for tests against the
// test account server: a real vault file, an in-memory credential store, recording hub signals and
// the hub resets of the local wipe and the account switch noted by name.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "../app/tests/support/recording_log.h"
#include "qm/app/about/about_services.h"
#include "qm/app/about/sync_account_removal.h"
#include "qm/app/command/invoke.h"
#include "qm/app/hubs/command_log.h"
#include "qm/app/hubs/recording_signals.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/app/state/app_state.h"
#include "qm/app/state/change_notifier.h"
#include "qm/app/state/settings_defaults.h"
#include "qm/app/sync/sync_account_server.h"
#include "qm/app/sync/sync_endpoint.h"
#include "qm/app/sync/sync_round.h"
#include "qm/app/vault/vault_services.h"
#include "qm/core/vault/item_index.h"
#include "qm/platform/key_credentials.h"
#include "qm/platform/keystore.h"
#include "qm/platform/manual_timers.h"
#include "qm/platform/memory_clipboard.h"
#include "qm/platform/memory_secret_store.h"
#include "qm/platform/recording_spawner.h"
#include "qm/testing/cheap_kdf.h"
#include "test_account.h"

namespace qm::app {

// The program's back end over one data folder, reaching the account server at `server_url`.
class AppDevice {
 public:
  // Members are built in the order of their declaration at the end of the class, not in the order
  // of this list. The references passed on here rely on that order: backend_ and store_ come first
  // because the later members are built from them, and about_ comes after every member it is
  // given.
  AppDevice(std::filesystem::path data_dir, std::string server_url)
      : keystore_(store_),
        biometric_(credentials_),
        clipboard_(backend_.clipboard(), timers_),
        state_(std::move(data_dir), std::nullopt, settings_default()),
        notifier_(state_, backend_.events(), backend_.states()),
        services_{keystore_,         biometric_,         clipboard_,      notifier_,
                  backend_.events(), backend_.runtime(), account_server_, log_,
                  backend_.states()},
        endpoint_{std::move(server_url), {}},
        about_{std::nullopt, spawner_,       keystore_,       biometric_,
               worker_log_,  noted_resets(), account_removal_} {
    // Set before any vault exists, because the cost of the key derivation is chosen when a vault
    // is created; a test that logs in would otherwise pay the normal price.
    state_.set_new_vault_kdf(test::kCheapKdf);
    signals_.register_all(backend_.states());
    // The dispatcher is given only a command name and a payload, so commands find these objects by
    // type in the backend's states. Registration has to be finished before the first call().
    backend_.states().manage<AppState>(state_);
    backend_.states().manage<ChangeNotifier>(notifier_);
    backend_.states().manage<VaultServices>(services_);
    backend_.states().manage<SyncEndpoint>(endpoint_);
    manage_about_services(backend_.states(), about_);
  }
  // The body of a destructor runs before the members go, so work still held by the runtime ends
  // while state_, services_ and the others it may use are alive.
  ~AppDevice() { backend_.runtime().drain(); }

  std::string call(std::string_view name, const nlohmann::json& payload) {
    return answer_line(invoke(backend_.dispatcher(), name, payload.dump()));
  }
  std::string login(std::string_view secret_key, std::string_view password = test::kPassword) {
    return call("sync_login_new_device",
                {{"email", test::kEmail}, {"password", password}, {"secretKey", secret_key}});
  }

  // One round of the "sync" thread over this device, run here; answers the status it leaves.
  SyncStatus sync_round_here() {
    // Runs on the calling thread, so the round is over when this returns. A failed round shows in
    // the returned status alone. sync_status_ is a member and carries over from one round to the
    // next.
    sync_round({state_, keystore_, backend_.events(), backend_.states(), worker_log_},
               sync_status_);
    return sync_status_.snapshot();
  }

  // Taking empties the record: a second call names only the events raised since the first.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& e : backend_.events().take())
      names.push_back(std::move(e.name));
    return names;
  }
  std::optional<std::string> stored(std::string_view scope, std::string_view name) {
    // A failed read and a missing entry both give nullopt, so a test cannot tell them apart here.
    auto value = keystore_.get(scope, name);
    if (!value.ok() || !value->has_value())
      return std::nullopt;
    return std::string((*value)->as_text());
  }
  std::optional<std::string> open_account_id() {
    // The slot can hold a locked vault too, so an id is answered while locked; only a missing
    // vault gives nullopt.
    return state_.with_vault_slot([](std::optional<core::Vault>& slot) {
      return slot ? std::optional(slot->account().id) : std::nullopt;
    });
  }
  // The titles of the open vault's items, none while it is locked or absent.
  std::set<std::string> titles() {
    // Being a set, it merges equal titles: two items called "a" count as one. Compare sizes only
    // where the titles differ.
    std::set<std::string> out;
    auto listed = state_.with_vault(
        [](core::Vault& vault) { return core::vault_list_summaries(vault, std::nullopt); });
    if (listed.ok())
      for (const auto& item : listed.value())
        out.insert(item.title);
    return out;
  }
  bool unlocked() {
    return state_.with_vault_slot(
        [](std::optional<core::Vault>& slot) { return slot && slot->is_unlocked(); });
  }

  AppState& state() { return state_; }
  const SyncEndpoint& endpoint() const { return endpoint_; }
  platform::MemorySecretStore& store() { return store_; }
  platform::Keystore& keystore() { return keystore_; }
  RecordingSignals& signals() { return signals_; }
  // The hub resets run so far, by name, in order.
  std::vector<std::string> take_resets() { return std::exchange(resets_, {}); }
  test::RecordingLog& worker_log() { return worker_log_; }

 private:
  // Declared first and so destroyed last, after the members that were built from its clipboard,
  // events and states.
  HeadlessBackend backend_;
  platform::MemorySecretStore store_;
  platform::Keystore keystore_;
  platform::UnsupportedKeyCredentials credentials_;
  platform::BiometricKeys biometric_;
  platform::ManualTimers timers_;
  platform::SecretClipboard clipboard_;
  RecordingSignals signals_;
  RecordingCommandLog log_;
  SyncAccountServer account_server_{keystore_};
  AppState state_;
  ChangeNotifier notifier_;
  VaultServices services_;
  SyncEndpoint endpoint_;
  platform::RecordingSpawner spawner_;
  test::RecordingLog worker_log_;
  SyncAccountRemoval account_removal_{keystore_};
  std::vector<std::string> resets_;
  AboutServices about_;
  SyncStatusBoard sync_status_;

  // Called while about_ is being built, so it only makes closures and touches no other member.
  // They keep `this`, so the device must stay at its address.
  WipeSteps noted_resets() {
    WipeSteps steps;
    const auto note = [this](const char* name) {
      // `name` is kept as a bare pointer, which holds because each caller passes a string literal.
      return [this, name] { resets_.push_back(name); };
    };
    // The words on the right are what take_resets() reports: running files_reset and then
    // agent_reset yields {"files", "agent"}.
    steps.files_reset = note("files");
    steps.repo_hub_reset = note("repos");
    steps.secret_hub_reset = note("secrets");
    steps.quota_hub_reset = note("quota");
    steps.agent_reset = note("agent");
    steps.remove_ssh_key_files = note("ssh_files");
    steps.restart_realtime = note("realtime");
    steps.webapp_clear_data = note("webapps");
    return steps;
  }
};

}  // namespace qm::app
