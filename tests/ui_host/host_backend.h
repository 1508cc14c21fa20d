// tests/ui_host/host_backend.h — the program's back end as the test host runs it: the program's
// command table over the real vault file of a data folder, with the in-memory platform layer
// (credential store, clipboard, timers, no biometric sensor, dialogs answered from a script) and a
// shell that records the window actions the commands ask for. It builds the program's assembly,
// as the desktop program does.
#pragma once

#include <atomic>
#include <filesystem>
#include <optional>
#include <string>

#include "event_stream.h"
#include "held_secret_store.h"
#include "opened_links.h"
#include "qm/app/command/answer.h"
#include "qm/app/command/call.h"
#include "qm/app/command/dispatcher.h"
#include "qm/app/program/headless_adapters.h"
#include "qm/app/program/program_assembly.h"
#include "qm/app/shell/headless_shortcuts.h"
#include "qm/app/shell/stderr_log.h"
#include "qm/app/state/watched_secret_store.h"
#include "qm/platform/keystore.h"
#include "qm/quota/environment.h"
#include "qm/quota/https_transport.h"

namespace qm::ui_host {

// The local HTTPS server standing in for every AI provider, and the CA that signed it.
struct QuotaPeer {
  std::uint16_t port = 0;
  std::string ca_file;
};

// Where the updater looks: a manifest server (with the CA that signed it), the minisign key its
// packages are signed with, and the program file an installation replaces (none: installing is
// blocked and the download site offered, as for a program whose file cannot be found).
struct UpdatePeer {
  std::string endpoint;
  std::string ca_file;
  std::string public_key;
  std::filesystem::path target;
};

class HostBackend {
 public:
  // Opens the vault file of the data folder when there is one. Vaults created here use cheap
  // key-derivation parameters: the host exists for tests. `home` stands for the user's home
  // folder, whose .ssh the SSH commands use and whose AI tools' logins the quota monitor reads.
  // `quota` names the test server that answers for the AI providers' hosts; without it the
  // quota readings reach the real hosts, as the program's do. `hosting_ca` is the CA file the
  // hosting listings trust instead of the system's, for a test server standing in for a
  // self-hosted GitLab or GitHub. Fails with a text when the folder's vault or settings cannot
  // be read.
  // `update` names where the updater looks; without it the build's own settings apply, and no
  // program file is replaced.
  static Result<std::unique_ptr<HostBackend>, std::string> open(
      const std::filesystem::path& data_dir, const std::filesystem::path& home,
      std::optional<QuotaPeer> quota = std::nullopt,
      std::optional<UpdatePeer> update = std::nullopt,
      std::optional<std::string> hosting_ca = std::nullopt);
  ~HostBackend();

  // Runs one call of a page of the given window and waits for its answer; a name that is no
  // command answers "Command {} not found" as the program's bridge does.
  app::BridgeAnswer call(std::string name, app::Payload payload, app::Headers headers,
                         std::string window_label);

  EventStream& events() { return events_; }
  // The socket the host's SSH agent serves over its vault; none when it did not start (another
  // SSH mode, or the bind failed).
  std::optional<std::filesystem::path> agent_socket() const;
  // The program's dispatcher over this back end, for a bridge of real windows.
  app::Dispatcher& dispatcher() { return program_->dispatcher(); }
  // What the platform layer was asked, as one JSON object: the clipboard's text and clears,
  // the window actions (the web-app window's requests among them), the links opened, the dialogs
  // shown and the events sent.
  std::string record_json() const;
  // Queues what the user does in the next dialog: {"paths": [text, ...], "accepted": bool},
  // both members optional (no paths cancels). Fails with a text for any other form.
  std::optional<std::string> answer_next_dialog(std::string_view json);
  // Holds every call to the credential store until `held` is false again, as the system keyring
  // does while its unlock prompt waits; the main window hears that the keyring is waiting.
  void hold_keyring(bool held);

 private:
  HostBackend(const std::filesystem::path& home, const std::optional<QuotaPeer>& quota,
              std::optional<std::string> hosting_ca);
  // Builds the program over the host's adapters and the opened data folder, then starts its
  // workers.
  Result<void, std::string> build(app::ProgramFolder folder, const std::filesystem::path& home,
                                  const std::optional<UpdatePeer>& update);

  EventStream events_;
  // Dialogs answered from a script, the recording shell, clipboard, notices and windows.
  app::HeadlessPlatform headless_;
  HeldSecretStore store_;
  // As the program's: the main window hears while the store is asked.
  app::WatchedSecretStore watched_store_{store_};
  platform::Keystore keystore_{watched_store_};
  OpenedLinks links_;
  app::shell::StderrLog worker_log_{"qm-ui-host"};
  // The quota monitor over the host's home folder alone (no PATH, so no program of this machine
  // is found).
  quota::MapEnvironment quota_env_;
  std::unique_ptr<quota::HttpsTransportFactory> quota_transports_;
  // The end of this process an installation asks for is only counted.
  std::atomic<int> update_quits_ = 0;
  std::optional<std::string> hosting_ca_;
  std::unique_ptr<app::ProgramAssembly> program_;
  // The global shortcuts without a display: every combination the rules allow is taken, and a
  // recording pause ends only when the page ends it.
  std::unique_ptr<app::shell::HeadlessShortcuts> shortcuts_;
};

}  // namespace qm::ui_host
