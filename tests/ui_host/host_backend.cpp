/*
 * Runs the program's assembly over in-memory adapters, so that tests can drive its commands and
 * read back what it asked of the platform. Opening goes in steps: settings and vault are read, the
 * constructor prepares the store reporting and the quota transports, and build wires the adapters,
 * creates the program and starts its workers. Calls then pass through the dispatcher, and their
 * effects gather in the recording members that record_json turns into JSON. The program holds on
 * to those members, so it has to be torn down before them.
 */
#include "host_backend.h"

#include <chrono>

#include <nlohmann/json.hpp>

#include "qm/app/command/invoke.h"
#include "qm/app/state/settings_file.h"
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
  // There are three outcomes: an opened vault is moved in, a vault not created yet leaves the
  // optional empty and opening goes on, and any other error ends it with that error's text.
  if (auto opened = core::vault_open(data_dir / app::kVaultFileName); opened.ok())
    vault.emplace(std::move(opened).value());
  else if (opened.error().kind() != core::VaultError::Kind::kNotCreated)
    return fail(opened.error().message());
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  std::unique_ptr<HostBackend> backend(new HostBackend(home, quota, std::move(hosting_ca)));
  // When build fails, the return destroys the half-started backend, and its destructor ends the
  // program before the members it refers to.
  if (auto built =
          backend->build({data_dir, std::move(vault), std::move(loaded.settings)}, home, update);
      !built.ok())
    return fail(std::move(built).error());
  return backend;
}

HostBackend::HostBackend(const std::filesystem::path& home, const std::optional<QuotaPeer>& quota,
                         std::optional<std::string> hosting_ca)
    : hosting_ca_(std::move(hosting_ca)) {
  // Connected before the program exists, so that no store call of its workers goes unreported.
  watched_store_.report_to(events_);
  quota_env_.set("HOME", home.string());
  quota::HttpsOptions options;
  if (quota) {
    options.ca_file = quota->ca_file;
    for (const std::string_view host :
         {quota::kAnthropicApiHost, quota::kChatgptBackendHost, quota::kOpencodeHost,
          quota::kKimiCodeHostCn, quota::kKimiCodeHostIntl, quota::kGlmHostCn, quota::kGlmHostIntl,
          quota::kDeepseekApiHost})
      options.connect_to.push_back(std::string(host) +
                                   ":443:127.0.0.1:" + std::to_string(quota->port));
  }
  // Made only once the options are complete, as they are moved in here, and before build, which
  // dereferences the pointer.
  quota_transports_ = std::make_unique<quota::HttpsTransportFactory>(std::move(options));
}

Result<void, std::string> HostBackend::build(app::ProgramFolder folder,
                                             const std::filesystem::path& home,
                                             const std::optional<UpdatePeer>& update) {
  const std::filesystem::path data_dir = folder.data_dir;
  app::ProgramAdapters adapters =
      app::headless_program_adapters(headless_, {.events = events_,
                                                 .keystore = keystore_,
                                                 // Folders opened are recorded with the links.
                                                 .spawner = links_,
                                                 .quota_env = quota_env_,
                                                 .quota_transports = *quota_transports_,
                                                 .worker_log = worker_log_,
                                                 // The pages' tests read the clearings waiting.
                                                 .clipboard_timers = headless_.timers});
  // Without a peer the fields keep the values that the headless adapters came with.
  if (update) {
    adapters.update_config.endpoint = update->endpoint;
    adapters.update_config.ca_file = update->ca_file;
    adapters.update_config.public_key = update->public_key;
    adapters.update_config.target = update->target;
  }
  adapters.git_hosting.ca_file = hosting_ca_;
  // The hook keeps `this`, which stays valid because the backend lives on the heap and is never
  // moved. The counter is atomic, so the hook and record_json may run on different threads.
  adapters.update_hooks = {.quit = [this] { ++update_quits_; }};
  adapters.log_dir = data_dir / "logs";
  // Captures a copy of the path, since the callback outlives the reference passed to build.
  adapters.home = [home] { return std::optional(home); };
  adapters.agent_socket = data_dir / "agent.sock";
  // Both arguments are moved away here, so every adapter has to be set above this line.
  program_ = std::make_unique<app::ProgramAssembly>(std::move(adapters), std::move(folder));
  // Set before the workers start and before a page can call, so that each vault created through
  // this backend gets the cheap parameters.
  program_->state().set_new_vault_kdf(kCheapKdf);
  shortcuts_ = std::make_unique<app::shell::HeadlessShortcuts>(program_->state(), headless_.timers);
  shortcuts_->manage(program_->states());
  const bool agent_mode = program_->state().read_settings(
      [](const app::Settings& s) { return s.ssh_mode == app::SshMode::kAgent; });
  // Every worker of the program runs, but the "updater" thread: a check runs only when a page
  // asks for one, so that a flow sees no automatic check it did not start.
  if (auto failed = program_->start({.updater = true}))
    return fail(std::move(*failed));
  // Without this wait, a caller that asks for agent_socket() right after open could get none while
  // the agent is still starting.
  if (agent_mode)
    (void)program_->agent().wait_started();  // its outcome is read through agent_socket()
  return {};
}

std::optional<std::filesystem::path> HostBackend::agent_socket() const {
  if (!program_->agent().status().running)
    return std::nullopt;
  return program_->agent().socket_path();
}

// Detached jobs end before the states they use go away.
HostBackend::~HostBackend() {
  // A call still held in the store would keep its thread blocked, and ending the program could
  // then wait for it without end.
  store_.release();
  // Left to member order, shortcuts_ would go first, being declared last, although the program's
  // states were given it to manage. The explicit reset ends the program while it and the adapters'
  // targets still exist.
  program_.reset();
}

void HostBackend::hold_keyring(bool held) {
  if (held)
    store_.hold();
  else
    store_.release();
}

app::BridgeAnswer HostBackend::call(std::string name, app::Payload payload, app::Headers headers,
                                    std::string window_label) {
  return app::invoke_call(
      program_->dispatcher(),
      app::Call{std::move(name), std::move(payload), std::move(headers), std::move(window_label)});
}

std::optional<std::string> HostBackend::answer_next_dialog(std::string_view json) {
  // With exceptions off, malformed text gives a discarded value, which is no object either, so the
  // one check below refuses both.
  const auto parsed = nlohmann::json::parse(json, nullptr, false);
  if (!parsed.is_object())
    return "a dialog answer is a JSON object";
  framework::DialogAnswer answer;
  // Each member is checked only when present: {"paths": ["/a"]} sets one path and leaves
  // `accepted` at its default, and {} queues a default answer.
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
  // Reached only when the whole object has passed, so a refused answer queues nothing. An empty
  // return means queued; a text is the reason for refusal.
  headless_.dialogs.answer_next(std::move(answer));
  return std::nullopt;
}

std::string HostBackend::record_json() const {
  // The lists start as explicit arrays because a default JSON value is null: with no dialog asked,
  // the record shows [] and a reader can loop over it unchecked.
  nlohmann::json dialogs = nlohmann::json::array();
  for (const auto& d : headless_.dialogs.asked()) {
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
  for (const auto& n : headless_.notices.shown())
    notices.push_back({{"title", n.title}, {"body", n.body}});
  // The keys are what readers of the record look up, so renaming one breaks them.
  // "mainWindowShown" adds two recorders: 2 from the shell and 1 from the agent windows give 3.
  nlohmann::json record = {
      {"clipboard",
       headless_.clipboard.text() ? nlohmann::json(*headless_.clipboard.text()) : nullptr},
      {"clipboardClears", headless_.clipboard.clears()},
      {"clipboardTimers", headless_.timers.pending()},
      {"mainWindowShown",
       headless_.shell.main_window_shown() + headless_.agent_windows.main_shown()},
      {"confirmOpened", headless_.agent_windows.opened()},
      {"confirmHidden", headless_.agent_windows.hidden()},
      {"webappForwards", headless_.shell.webapp_forwards()},
      {"previewsOpened", headless_.shell.previews_opened()},
      {"webappRequests", headless_.webapp_surface.requests()},
      {"webappWindowVisible", headless_.webapp_surface.window_visible()},
      {"webappShown", headless_.webapp_surface.shown_views()},
      {"opened", links_.opened()},
      {"dialogs", dialogs},
      {"events", events_.sent_names()},
      {"notices", notices},
      {"updateQuits", update_quits_.load()},
  };
  return record.dump();
}

}  // namespace qm::ui_host
