/*
 * Builds one vault with its account on the test server, then measures pushing its items and
 * pulling them into a second vault. The make function does the untimed set-up; push_pass is
 * repeated until it answers kDone, and only then may new_device_pull run, since it expects every
 * item on the server. Both phases add to times_ through timed, while a TimedBookkeeping around
 * each vault's bookkeeping gives the vault's share and the page times.
 */
#include "sync_road_bed.h"

#include <span>
#include <utility>

#include "qm/core/sync/sync_pass.h"
#include "qm/core/sync/vault_bookkeeping.h"
#include "qm/core/vault/vault_lifecycle.h"
#include "qm/core/vault/vault_sync.h"
#include "sync_bench_support.h"

namespace qm::bench {
namespace {

using core::sync::PullApplied;
using core::sync::PushApplied;
using core::sync::SyncResult;

const core::sync::DeviceInfo kDevice{"bench", "linux"};

// Runs the step and adds the time it took to `seconds`.
template <class Step>
auto timed_by(double& seconds, Step&& step) {
  // The time is added whether the step succeeds or fails; the caller gets the result unchanged.
  const auto start = Clock::now();
  auto result = step();
  seconds += seconds_since(start);
  return result;
}

}  // namespace

// The vault's bookkeeping with the time spent in it and the time of each pulled page.
class TimedBookkeeping final : public core::sync::SyncBookkeeping {
 public:
  // Holds running totals from construction on, so a wrapper made after the set-up counts none of
  // it.
  explicit TimedBookkeeping(core::sync::VaultRef vault) : inner_(vault) {}

  SyncResult<std::vector<core::SyncItem>> collect_dirty(std::size_t limit) override {
    return timed_by(seconds, [&] { return inner_.collect_dirty(limit); });
  }
  SyncResult<bool> has_dirty() override {
    return timed_by(seconds, [&] { return inner_.has_dirty(); });
  }
  SyncResult<PushApplied> apply_push_results(std::span<const core::SyncItem> batch,
                                             std::span<const core::PushResult> results) override {
    return timed_by(seconds, [&] { return inner_.apply_push_results(batch, results); });
  }
  SyncResult<std::int64_t> last_seen_revision() override {
    return timed_by(seconds, [&] { return inner_.last_seen_revision(); });
  }
  SyncResult<PullApplied> apply_pulled(std::span<const core::SyncItem> items,
                                       std::int64_t revision) override {
    const double before = seconds;
    auto applied = timed_by(seconds, [&] { return inner_.apply_pulled(items, revision); });
    // The page's time is the growth of the running total, in milliseconds: from 1.250 s to 1.262 s
    // gives 12 ms. A page that fails to apply is recorded too.
    page_ms.push_back((seconds - before) * 1000);
    return applied;
  }
  SyncResult<void> save_last_sync_at() override {
    return timed_by(seconds, [&] { return inner_.save_last_sync_at(); });
  }

  double seconds = 0;
  std::vector<double> page_ms;

 private:
  core::sync::VaultBookkeeping inner_;
};

SyncRoadBed::SyncRoadBed(int items) : items_(items) {}
// Defaulted below TimedBookkeeping because deleting writer_ needs the complete type.
SyncRoadBed::~SyncRoadBed() = default;

Result<std::unique_ptr<SyncRoadBed>, std::string> SyncRoadBed::make(int items) {
  // On the heap from the start: the bookkeeping made below refers to the bed's mutex, which must
  // keep its address when the bed is handed to the caller.
  std::unique_ptr<SyncRoadBed> bed(new SyncRoadBed(items));
  auto anonymous = core::sync::SyncClient::make(bed->server_.base_url());
  if (!anonymous.ok())
    return std::string("client not made");
  bed->anonymous_.emplace(std::move(*anonymous));
  auto created = core::vault_create(bed->dir_ / "a.db", std::nullopt, kPassword, kBenchKdf, false);
  // Filled before the account is registered, so the items wait as dirty for the first measured
  // push.
  if (!created.ok() || !fill(created->vault, items))
    return std::string("vault not created");
  bed->a_.emplace(std::move(created->vault));
  bed->secret_key_.emplace(std::move(created->secret_key));
  auto session = core::sync::register_account(*bed->anonymous_, {bed->mutex_a_, bed->a_}, kEmail,
                                              kPassword, *bed->secret_key_, std::nullopt, kDevice);
  if (!session.ok())
    return std::string("registration failed");
  bed->client_a_.emplace(bed->anonymous_->with_token(session->token.view()));
  bed->writer_ = std::make_unique<TimedBookkeeping>(core::sync::VaultRef{bed->mutex_a_, bed->a_});
  return bed;
}

template <class Step>
auto SyncRoadBed::timed(double SyncRoadTimes::*seconds, double SyncRoadTimes::*cpu_seconds,
                        Step&& step) {
  // Read just before the step, so that the server's work for registration and login stays out of
  // the differences.
  const double server_before = server_seconds(server_);
  const double server_cpu_before = server_cpu_seconds(server_);
  auto result = timed_step(times_.*seconds, times_.*cpu_seconds, std::forward<Step>(step));
  const double server_cpu = server_cpu_seconds(server_) - server_cpu_before;
  // timed_step sees only this thread's processor time, so the server's is added: 0.30 s here and
  // 0.20 s there make 0.50 s for the phase. Wall time needs no such addition, as the wait for the
  // server is already in it.
  times_.*cpu_seconds += server_cpu;
  times_.server_s += server_seconds(server_) - server_before;
  times_.server_cpu_s += server_cpu;
  return result;
}

Result<Progress, std::string> SyncRoadBed::push_pass() {
  return timed(&SyncRoadTimes::push_s, &SyncRoadTimes::push_cpu_s,
               [&]() -> Result<Progress, std::string> {
                 auto dirty = core::vault_count_dirty(*a_);
                 if (!dirty.ok())
                   return std::string("push failed");
                 // Nothing left to push: this last step only copies the log into the vault file,
                 // inside the push's time, and ends the phase.
                 if (!*dirty) {
                   if (!checkpoint_log(*a_))
                     return std::string("checkpoint failed");
                   return Progress::kDone;
                 }
                 if (!core::sync::run_sync(*client_a_, *writer_).ok())
                   return std::string("push failed");
                 return Progress::kMore;
               });
}

Result<Progress, std::string> SyncRoadBed::new_device_pull() {
  // Login stays outside the timing; only the sync and its checkpoint count as the pull.
  auto login = core::sync::login_account(*anonymous_, dir_ / "b.db", kEmail, kPassword,
                                         *secret_key_, kDevice);
  if (!login.ok())
    return std::string("login failed");
  std::mutex mutex_b;
  std::optional<core::Vault> b(std::move(login->first));
  TimedBookkeeping reader({mutex_b, b});
  const core::sync::SyncClient client_b = anonymous_->with_token(login->second.token.view());
  auto report = timed(&SyncRoadTimes::pull_s, &SyncRoadTimes::pull_cpu_s, [&] {
    auto report = core::sync::run_sync(client_b, reader);
    // A failed sync and a failed checkpoint both become an empty report, which the check below
    // turns into an error.
    return report.ok() && checkpoint_log(*b) ? std::optional(*report) : std::nullopt;
  });
  // The items must be both reported as pulled and listed in the new vault; otherwise a short pull
  // would pass for a fast one.
  if (!report || report->pulled != static_cast<std::uint64_t>(items_) ||
      index_size(*b) != static_cast<std::size_t>(items_)) {
    return std::string("pull failed");
  }
  // Assigned, not added: writer_ holds the total of its push passes, so those must be over by now.
  // The checkpoints bypass the bookkeeping and are not in this figure.
  times_.vault_s = writer_->seconds + reader.seconds;
  times_.page_ms = std::move(reader.page_ms);
  return Progress::kDone;
}

Result<SyncRoadTimes, std::string> SyncRoadBed::push_then_pull() {
  QM_TRY(run_to_end([&] { return push_pass(); }));
  QM_TRY(new_device_pull());
  return times_;
}

}  // namespace qm::bench
