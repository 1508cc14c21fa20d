// app/secrets/secret_pass.h — one pass of the "repo-secrets" thread: for every tracked file,
// compare the working copy (D), the vault (V) and this device's last common version (B),
// record the file's state and, with secret_auto on, carry a one-sided change across. Conflicts,
// deletions and refusals are only reported.
#pragma once

#include <chrono>
#include <optional>

#include "qm/app/secrets/secret_services.h"
#include "qm/app/shell/worker_kit.h"
#include "qm/app/shell/worker_loops.h"

namespace qm::app {

// The wait before the pass that a pass asking to run again soon is followed by.
inline constexpr std::chrono::milliseconds kSecretRetryWait{3'000};

// The "repo-secrets" thread: a pass every minute and on every wake, 3 s after one that asks.
inline constexpr shell::WorkerSpec kSecretWorker{.thread = {"repo-secrets", "启动密档后台线程"},
                                                 .first_wait = shell::kWorkerPeriod,
                                                 .period = shell::kWorkerPeriod};

// The wait after a pass: 3 s when it asks to run again soon, else the thread's period.
std::optional<std::chrono::milliseconds> secret_pass_wait(bool again);

// Runs one pass; true asks for the next one in 3 s (a disk edit that is not settled yet or
// could not be stored). Does nothing while no vault is open and unlocked.
bool secret_worker_pass(SecretServices& services);

// Holds the work lock for its whole run. Exposed for commands that must not overlap a pass.
class SecretPass final : public shell::WorkerPass {
 public:
  explicit SecretPass(SecretServices& services) : services_(services) {}
  std::optional<std::chrono::milliseconds> run() override {
    return secret_pass_wait(secret_worker_pass(services_));
  }

 private:
  SecretServices& services_;
};

}  // namespace qm::app
