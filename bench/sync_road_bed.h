// bench/sync_road_bed.h — the whole road of a sync between two real vault files through the
// test account server: the first sync of a device pushing every item, a pass per step, then a
// new device's pull, with the server's share of the time and the vault bookkeeping's share of
// the client's.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "account_server.h"
#include "qm/core/crypto/secret_key.h"
#include "qm/core/result.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/sync_client.h"
#include "qm/core/vault/vault.h"
#include "qm/testing/temp_dir.h"
#include "stepped_phase.h"

namespace qm::bench {

// What the push and the new device's pull took so far. The processor times count this thread's
// and the server's answers; a loaded machine stretches the wall times, not these.
struct SyncRoadTimes : PhaseTimes {
  // The time the server spent answering, and the processor time of that.
  double server_s = 0;
  double server_cpu_s = 0;
  // The part of the client's time spent in the vault's bookkeeping.
  double vault_s = 0;
  // The time of applying each pulled page, in milliseconds.
  std::vector<double> page_ms;
};

class TimedBookkeeping;

class SyncRoadBed {
 public:
  // A vault of `items` API keys, registered with a test account server of its own and not yet
  // synchronised; fails with the text of the step that failed.
  static Result<std::unique_ptr<SyncRoadBed>, std::string> make(int items);

  ~SyncRoadBed();

  // The push's next step: a sync pass of the first device (each pushes at most four batches),
  // or, once no item waits, the copy of its vault's log into the file, which ends the push.
  // Fails with the text of the step that failed.
  Result<Progress, std::string> push_pass();

  // Logs in a new device (not timed) and runs its first sync, which must pull every item, and
  // the copy of its vault's log into the file; one step. Fails with the text of the step that
  // failed.
  Result<Progress, std::string> new_device_pull();

  // Runs the push to its end, then the new device's pull; once.
  Result<SyncRoadTimes, std::string> push_then_pull();

  const SyncRoadTimes& times() const { return times_; }

 private:
  explicit SyncRoadBed(int items);

  // Runs the step, adding its time and the processor time of this thread and of the server's
  // answers to the members named, and the server's share to the server's times.
  template <class Step>
  auto timed(double SyncRoadTimes::*seconds, double SyncRoadTimes::*cpu_seconds, Step&& step);

  int items_;
  test::TempDir dir_;
  test::AccountServer server_;
  std::optional<core::sync::SyncClient> anonymous_;
  std::optional<core::sync::SyncClient> client_a_;
  std::optional<core::SecretKey> secret_key_;
  std::mutex mutex_a_;
  std::optional<core::Vault> a_;
  std::unique_ptr<TimedBookkeeping> writer_;
  SyncRoadTimes times_;
};

}  // namespace qm::bench
