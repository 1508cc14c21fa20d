// app/secrets/secret_pass.h — one pass of the "repo-secrets" thread: for every tracked file,
// compare the working copy (D), the vault (V) and this device's last common version (B),
// record the file's state and, with secret_auto on, carry a one-sided change across. Conflicts,
// deletions and refusals are only reported.
#pragma once

#include "qm/app/secrets/secret_services.h"
#include "qm/app/shell/background_workers.h"

namespace qm::app {

// Runs one pass; true asks for the next one in 3 s (a disk edit that is not settled yet or
// could not be stored). Does nothing while no vault is open and unlocked.
bool secret_worker_pass(SecretServices& services);

// Holds the work lock for its whole run. Exposed for commands that must not overlap a pass.
class SecretPass final : public shell::SecretFilesPass {
 public:
  explicit SecretPass(SecretServices& services) : services_(services) {}
  bool run() override { return secret_worker_pass(services_); }

 private:
  SecretServices& services_;
};

}  // namespace qm::app
