// app/tests/repos/repo_test_bed.h — an unlocked vault with the repository services registered
// as the program registers them, over the git test peers' isolated HOME: dialogs answered from
// a script, a wall clock the test sets, and a sleeper the busy wait calls instead of sleeping.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>

#include "qm/app/hubs/repo_signals.h"
#include "qm/app/repos/repo_services.h"
#include "qm/core/util/clock.h"
#include "qm/core/vault/item_store.h"
#include "qm/framework/memory_dialogs.h"
#include "support/test_env.h"
#include "unlocked_vault_fixture.h"

namespace qm::app::testbed {

// The names every repository test takes from the git library's test peers.
namespace fs = std::filesystem;
using json = nlohmann::json;
using gitops::testing::git;
using gitops::testing::make_remote;
using gitops::testing::TempDir;

// Records each pause and runs a hook in its place; monotonic time moves only by the pauses, wall
// time is the test's own.
class HookSleeper final : public shell::Sleeper, public Clock {
 public:
  explicit HookSleeper(const std::atomic<std::int64_t>& wall) : wall_(wall) {}
  void sleep(std::chrono::milliseconds pause) override {
    std::function<void()> hook;
    {
      std::lock_guard lock(mutex_);
      now_ += pause;
      ++sleeps_;
      hook = on_sleep;
    }
    if (hook)
      hook();
  }
  std::chrono::steady_clock::time_point monotonic() const override {
    std::lock_guard lock(mutex_);
    return now_;
  }
  std::int64_t wall_ms() const override { return wall_.load(); }
  int sleeps() {
    std::lock_guard lock(mutex_);
    return sleeps_;
  }
  std::function<void()> on_sleep;

 private:
  const std::atomic<std::int64_t>& wall_;
  mutable std::mutex mutex_;
  std::chrono::steady_clock::time_point now_{};
  int sleeps_ = 0;
};

class RepoTest : public UnlockedVaultTest {
 protected:
  RepoTest()
      : services_(RepoDeps{.state = bed_.state(),
                           .hub = hub_,
                           .events = bed_.backend().events(),
                           .notifier = *bed_.backend().states().find<ChangeNotifier>(),
                           .states = bed_.backend().states(),
                           .dialogs = dialogs_,
                           .log = bed_.log(),
                           .home = [] { return gitops::testing::test_home(); },
                           .clock = &sleeper_,
                           .sleeper = &sleeper_}) {
    StateRegistry& states = bed_.backend().states();
    states.manage<RepoHub>(hub_);
    states.manage<RepoSignals>(hub_);
    states.manage<RepoServices>(services_);
    states.manage<RepoTrayFeed>(services_);
    EXPECT_TRUE(bed_.state().with_settings([](Settings& s) { s.repo_root = std::nullopt; }).ok());
  }

  // A git_repo item; per-device values are set with `local`.
  std::string repo(const std::string& name, const std::string& url,
                   nlohmann::json extra = nlohmann::json::object()) {
    extra["name"] = name;
    extra["url"] = url;
    return create("git_repo", extra);
  }
  void local(const std::string& id, std::string_view key, std::string_view value) {
    ASSERT_TRUE(
        bed_.state()
            .with_vault([&](core::Vault& v) { return core::device_local_set(v, id, key, value); })
            .ok());
  }
  std::optional<std::string> local_value(const std::string& id, std::string_view key) {
    auto v = bed_.state().with_vault(
        [&](core::Vault& vault) { return core::device_local_get(vault, id, key); });
    if (!v.ok() || !v->has_value())
      return std::nullopt;
    return std::string((*v)->view());
  }
  // The events sent since the last look, as (name, payload) pairs.
  std::vector<std::pair<std::string, nlohmann::json>> events() {
    std::vector<std::pair<std::string, nlohmann::json>> out;
    raw_.clear();
    for (auto& e : bed_.backend().events().take()) {
      out.emplace_back(e.name, nlohmann::json::parse(e.payload_json));
      raw_.push_back(e.payload_json);
    }
    return out;
  }
  // The names of the events sent since the last look.
  std::vector<std::string> event_names() {
    std::vector<std::string> names;
    for (auto& [name, payload] : events())
      names.push_back(name);
    return names;
  }
  // The payload texts of the events the last `events()` returned, as sent.
  std::vector<std::string> raw_;

  std::atomic<std::int64_t> wall_{1'700'000'000'000};
  HookSleeper sleeper_{wall_};
  framework::MemoryDialogs dialogs_;
  RepoHub hub_;
  RepoServices services_;
};

}  // namespace qm::app::testbed
