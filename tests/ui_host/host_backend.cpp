#include "host_backend.h"

#include <spdlog/spdlog.h>

#include <chrono>
#include <future>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "qm/app/about/program_wipe_steps.h"
#include "qm/app/command/invoke.h"
#include "qm/app/state/settings_file.h"
#include "qm/core/crypto/kdf_params.h"
#include "qm/core/vault/vault.h"
#include "qm/quota/provider_hosts.h"
#include "qm/testing/cheap_kdf.h"

namespace qm::ui_host {
namespace {

// Argon2id at its floor: a browser run creates a vault per flow.
using qm::test::kCheapKdf;

std::int64_t now_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Result<std::unique_ptr<HostBackend>, std::string> HostBackend::open(
    const std::filesystem::path& data_dir, const std::filesystem::path& home,
    std::optional<QuotaPeer> quota, std::optional<UpdatePeer> update,
    std::optional<std::string> hosting_ca) {
  app::LoadedSettings loaded = app::settings_load(data_dir, now_ms());
  std::optional<core::Vault> vault;
  if (auto opened = core::vault_open(data_dir / app::kVaultFileName); opened.ok())
    vault.emplace(std::move(opened).value());
  else if (opened.error().kind() != core::VaultError::Kind::kNotCreated)
    return fail(opened.error().message());
  std::unique_ptr<HostBackend> backend(new HostBackend(
      data_dir, home, std::move(vault), std::move(loaded.settings), std::move(hosting_ca)));
  backend->build_sync();
  backend->build_quota(home, quota);
  backend->build_updater(update);
  if (auto started = backend->start_threads(); !started.ok())
    return fail(std::move(started).error());
  return backend;
}

void HostBackend::build_updater(const std::optional<UpdatePeer>& peer) {
  app::UpdaterConfig config = app::program_update_config();
  config.target.clear();
  if (peer) {
    config.endpoint = peer->endpoint;
    config.ca_file = peer->ca_file;
    config.public_key = peer->public_key;
    config.target = peer->target;
  }
  updater_ = std::make_unique<app::UpdaterSubsystem>(
      app::UpdaterSubsystemDeps{.state = state_,
                                .events = events_,
                                .notifier = notices_,
                                .log = log_,
                                .worker_log = worker_log_,
                                .spawner = links_,
                                .states = states_,
                                .runtime = runtime_,
                                .config = std::move(config),
                                .hooks = {.lock_vault_now = [this] { notifier_.lock_vault_now(); },
                                          .quit = [this] { ++update_quits_; },
                                          .pid = static_cast<long>(::getpid())}});
}

void HostBackend::build_quota(const std::filesystem::path& home,
                              const std::optional<QuotaPeer>& peer) {
  quota_env_.set("HOME", home.string());
  quota::HttpsOptions options;
  if (peer) {
    options.ca_file = peer->ca_file;
    for (const std::string_view host :
         {quota::kAnthropicApiHost, quota::kChatgptBackendHost, quota::kOpencodeHost,
          quota::kKimiCodeHostCn, quota::kKimiCodeHostIntl, quota::kGlmHostCn, quota::kGlmHostIntl,
          quota::kDeepseekApiHost})
      options.connect_to.push_back(std::string(host) +
                                   ":443:127.0.0.1:" + std::to_string(peer->port));
  }
  quota_transports_ = std::make_unique<quota::HttpsTransportFactory>(std::move(options));
  quota_ = std::make_unique<app::QuotaSubsystem>(
      app::QuotaSubsystemDeps{.state = state_,
                              .events = events_,
                              .notifier = notices_,
                              .log = log_,
                              .worker_log = worker_log_,
                              .states = states_,
                              .env = quota_env_,
                              .clock = quota_clock_,
                              .transports = *quota_transports_});
}

void HostBackend::build_sync() {
  sync_ = std::make_unique<app::SyncSubsystem>(app::SyncSubsystemDeps{.state = state_,
                                                                      .keystore = keystore_,
                                                                      .events = events_,
                                                                      .states = states_,
                                                                      .worker_log = worker_log_});
}

Result<void, std::string> HostBackend::start_threads() {
  if (auto started = ssh_files_->start(threads_); !started.ok())
    spdlog::error("qm-ui-host: {}", started.error().text());
  if (ssh_->agent().start_for_mode())
    (void)ssh_->agent().wait_started();  // its outcome is read through agent_socket()
  if (auto started = secrets_->start(threads_); !started.ok())
    spdlog::error("qm-ui-host: {}", started.error().text());
  if (auto started = sync_->start(threads_); !started.ok())
    return fail(started.error().text());
  if (auto started = quota_->start(threads_); !started.ok())
    return fail(started.error().text());
  return {};
}

HostBackend::HostBackend(const std::filesystem::path& data_dir, const std::filesystem::path& home,
                         std::optional<core::Vault> vault, app::Settings settings,
                         std::optional<std::string> hosting_ca)
    : app_(shell_, events_),
      runtime_(2, 4),
      keystore_(watched_store_),
      biometric_(credentials_),
      secret_clipboard_(clipboard_, timers_),
      account_server_(keystore_),
      state_(data_dir, std::move(vault), std::move(settings)),
      notifier_(state_, events_, states_),
      services_{keystore_,       biometric_, secret_clipboard_,
                notifier_,       events_,    runtime_,
                account_server_, log_,       states_},
      dispatcher_(app::program_commands(), app::CommandContext{app_, states_, runtime_}) {
  state_.set_new_vault_kdf(kCheapKdf);
  watched_store_.report_to(events_);
  states_.manage<platform::Clipboard>(clipboard_);
  states_.manage<platform::Spawner>(links_);
  states_.manage<framework::Dialogs>(dialogs_);
  signals_.register_all(states_);
  states_.manage<app::AppState>(state_);
  states_.manage<app::ChangeNotifier>(notifier_);
  states_.manage<app::VaultServices>(services_);
  states_.manage<app::SyncEndpoint>(endpoint_);
  webapps_ =
      std::make_unique<app::WebAppsSubsystem>(app::WebAppsSubsystemDeps{.state = state_,
                                                                        .events = events_,
                                                                        .shell = shell_,
                                                                        .surface = webapp_surface_,
                                                                        .log = log_,
                                                                        .states = states_});
  files_ = std::make_unique<app::FilesSubsystem>(app::FilesSubsystemDeps{.state = state_,
                                                                         .events = events_,
                                                                         .log = log_,
                                                                         .worker_log = worker_log_,
                                                                         .keystore = keystore_,
                                                                         .network = network_cost_,
                                                                         .states = states_});
  states_.manage<app::AutostartService>(autostart_service_);
  shortcuts_.manage(states_);
  about_ = std::make_unique<app::AboutServices>(
      app::AboutServices{data_dir / "logs", links_, keystore_, biometric_, worker_log_,
                         app::program_wipe_steps(states_), account_removal_});
  app::manage_about_services(states_, *about_);
  // Over the recording hub signals registered above: the agent hub answers the notifier.
  ssh_files_ = std::make_unique<app::SshFilesSubsystem>(
      app::SshFilesSubsystemDeps{.state = state_,
                                 .states = states_,
                                 .events = events_,
                                 .log = log_,
                                 .worker_log = worker_log_,
                                 .home = [home] { return std::optional(home); }});
  ssh_ = std::make_unique<app::SshAgentSubsystem>(
      app::SshAgentSubsystemDeps{.state = state_,
                                 .states = states_,
                                 .events = events_,
                                 .windows = agent_windows_,
                                 .keystore = keystore_,
                                 .runtime = runtime_,
                                 .log = log_,
                                 .notifier = notifier_,
                                 .clipboard = clipboard_,
                                 .spawner = links_,
                                 .dialogs = dialogs_,
                                 .key_files = ssh_files_->hub(),
                                 .home = [home] { return std::optional(home); },
                                 .socket_path = data_dir / "agent.sock"});
  // The repositories answer the pages; no "repo-fetch" thread runs in the host.
  gitops::HttpsOptions hosting;
  hosting.ca_file = std::move(hosting_ca);
  repos_ =
      std::make_unique<app::ReposSubsystem>(app::ReposSubsystemDeps{.state = state_,
                                                                    .states = states_,
                                                                    .events = events_,
                                                                    .notifier = notifier_,
                                                                    .dialogs = dialogs_,
                                                                    .log = log_,
                                                                    .worker_log = worker_log_,
                                                                    .hosting = std::move(hosting)});
  // The secret files with their "repo-secrets" thread, so that a page sees the passes' states.
  secrets_ =
      std::make_unique<app::SecretsSubsystem>(app::SecretsSubsystemDeps{.state = state_,
                                                                        .events = events_,
                                                                        .notifier = notifier_,
                                                                        .worker_log = worker_log_,
                                                                        .states = states_});
}

std::optional<std::filesystem::path> HostBackend::agent_socket() const {
  if (!ssh_->agent().status().running)
    return std::nullopt;
  return ssh_->agent().socket_path();
}

// Detached jobs end before the states they use go away.
HostBackend::~HostBackend() {
  store_.release();
  runtime_.drain();
}

void HostBackend::hold_keyring(bool held) {
  if (held)
    store_.hold();
  else
    store_.release();
}

app::BridgeAnswer HostBackend::call(std::string name, app::Payload payload, app::Headers headers,
                                    std::string window_label) {
  return app::invoke_call(dispatcher_, app::Call{std::move(name), std::move(payload),
                                                 std::move(headers), std::move(window_label)});
}

std::optional<std::string> HostBackend::answer_next_dialog(std::string_view json) {
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_object())
    return "a dialog answer is a JSON object";
  framework::DialogAnswer answer;
  if (const auto paths = parsed.find("paths"); paths != parsed.end()) {
    if (!paths->is_array())
      return "paths: a list of texts";
    for (const auto& p : *paths) {
      if (!p.is_string())
        return "paths: a list of texts";
      answer.paths.emplace_back(p.get<std::string>());
    }
  }
  if (const auto accepted = parsed.find("accepted"); accepted != parsed.end()) {
    if (!accepted->is_boolean())
      return "accepted: a boolean";
    answer.accepted = accepted->get<bool>();
  }
  dialogs_.answer_next(std::move(answer));
  return std::nullopt;
}

std::string HostBackend::record_json() const {
  nlohmann::json dialogs = nlohmann::json::array();
  for (const auto& d : dialogs_.asked()) {
    nlohmann::json parents = nlohmann::json::array();
    for (const auto& p : d.parents)
      parents.push_back({{"label", p.label}, {"onlyWhenVisible", p.only_when_visible}});
    dialogs.push_back({{"kind", framework::dialog_kind_name(d.kind)},
                       {"title", d.title},
                       {"text", d.text},
                       {"suggestedName", d.suggested_name},
                       {"startFolder", d.start_folder ? nlohmann::json(d.start_folder->string())
                                                      : nlohmann::json(nullptr)},
                       {"parents", parents},
                       {"multiple", d.multiple}});
  }
  nlohmann::json notices = nlohmann::json::array();
  for (const auto& n : notices_.shown())
    notices.push_back({{"title", n.title}, {"body", n.body}});
  nlohmann::json record = {
      {"clipboard", clipboard_.text() ? nlohmann::json(*clipboard_.text()) : nullptr},
      {"clipboardClears", clipboard_.clears()},
      {"clipboardTimers", timers_.pending()},
      {"mainWindowShown", shell_.main_window_shown() + agent_windows_.main_shown()},
      {"confirmOpened", agent_windows_.opened()},
      {"confirmHidden", agent_windows_.hidden()},
      {"webappForwards", shell_.webapp_forwards()},
      {"previewsOpened", shell_.previews_opened()},
      {"webappRequests", webapp_surface_.requests()},
      {"webappWindowVisible", webapp_surface_.window_visible()},
      {"webappShown", webapp_surface_.shown_views()},
      {"opened", links_.opened()},
      {"dialogs", dialogs},
      {"events", events_.sent_names()},
      {"notices", notices},
      {"updateQuits", update_quits_.load()},
  };
  return record.dump();
}

}  // namespace qm::ui_host
