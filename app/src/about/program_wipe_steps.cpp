/*
 * Builds the hub steps that local_wipe runs, each bound to one hub method and to the registry.
 * restart_realtime is not filled here.
 */
#include "qm/app/about/program_wipe_steps.h"

#include "qm/app/files/file_hub.h"
#include "qm/app/quota/quota_hub.h"
#include "qm/app/repos/repo_hub.h"
#include "qm/app/secrets/secret_hub.h"
#include "qm/app/ssh_agent/agent_hub.h"
#include "qm/app/ssh_files/key_files_hub.h"
#include "qm/app/webapps/webapp_hub.h"

namespace qm::app {
namespace {

template <class Hub, auto Step>
std::function<void()> registered_hub_step(const StateRegistry& states) {
  // The hub is looked up when the step runs, so one registered after this call is still found and
  // an absent one is skipped. The registry is held by reference and must outlive the steps. The
  // method's result is dropped.
  return [&states] {
    if (Hub* hub = states.find<Hub>())
      (void)(hub->*Step)();
  };
}

}  // namespace

WipeSteps program_wipe_steps(const StateRegistry& states) {
  WipeSteps steps;
  // The key-file hub reports what it could not remove in its own log; the wipe goes on.
  steps.remove_ssh_key_files = registered_hub_step<KeyFilesHub, &KeyFilesHub::clear>(states);
  steps.files_reset = registered_hub_step<FileHub, &FileHub::reset>(states);
  steps.repo_hub_reset = registered_hub_step<RepoHub, &RepoHub::reset>(states);
  steps.secret_hub_reset = registered_hub_step<SecretHub, &SecretHub::reset>(states);
  steps.quota_hub_reset = registered_hub_step<QuotaHub, &QuotaHub::reset>(states);
  steps.agent_reset = registered_hub_step<AgentHub, &AgentHub::reset>(states);
  steps.webapp_clear_data = registered_hub_step<WebAppHub, &WebAppHub::clear_data>(states);
  return steps;
}

}  // namespace qm::app
