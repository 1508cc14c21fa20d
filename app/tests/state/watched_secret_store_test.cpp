/*
 * Checks that the wrapper passes calls on to the inner store and reports the wait: "true" when a
 * call begins to wait, "false" when no call is left inside. A hook in the inner store runs in the
 * middle of a call, which lets a test read the sink at that moment or hold two calls inside
 * together. Nothing is reported until report_to has named a sink.
 */
#include "qm/app/state/watched_secret_store.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <thread>

#include "qm/platform/memory_secret_store.h"

namespace qm::app {
namespace {

const std::optional<std::string> kMain = "main";
const RecordedEvent kWaiting{"keyring-waiting", "true", kMain};
const RecordedEvent kDone{"keyring-waiting", "false", kMain};

// The memory store with a hook run inside every call, while the call is waiting on the store.
class HookedStore final : public platform::SecretStore {
 public:
  std::function<void()> inside = [] {};
  platform::MemorySecretStore memory;

  Result<void, platform::SecretStoreError> store(std::string_view user,
                                                 std::span<const std::uint8_t> value) override {
    inside();
    return memory.store(user, value);
  }
  Result<std::optional<SecretBytes>, platform::SecretStoreError> load(
      std::string_view user) override {
    inside();
    return memory.load(user);
  }
  Result<void, platform::SecretStoreError> remove(std::string_view user) override {
    inside();
    return memory.remove(user);
  }
};

const std::uint8_t kValue[] = {1, 2, 3};

TEST(WatchedSecretStore, EachCallIsAnnouncedWhileItWaitsAndEndedAfter) {
  // The order matters: load and the first remove need the entry that store made, and the last
  // remove fails because it is gone.
  const std::vector<std::pair<const char*, std::function<void(platform::SecretStore&)>>> calls = {
      {"store", [](platform::SecretStore& s) { ASSERT_TRUE(s.store("u/a", kValue).ok()); }},
      {"load", [](platform::SecretStore& s) { ASSERT_TRUE(s.load("u/a").ok()); }},
      {"remove", [](platform::SecretStore& s) { ASSERT_TRUE(s.remove("u/a").ok()); }},
      // A failing call ends its wait too.
      {"remove of nothing", [](platform::SecretStore& s) { ASSERT_FALSE(s.remove("u/a").ok()); }},
  };
  HookedStore inner;
  WatchedSecretStore watched(inner);
  RecordingEventSink sink;
  watched.report_to(sink);
  std::vector<RecordedEvent> seen_inside;
  // take() empties the sink, so what is left after the call is only the ending event.
  inner.inside = [&] { seen_inside = sink.take(); };
  for (const auto& [name, call] : calls) {
    SCOPED_TRACE(name);
    call(watched);
    EXPECT_EQ(seen_inside, std::vector<RecordedEvent>{kWaiting});
    EXPECT_EQ(sink.take(), std::vector<RecordedEvent>{kDone});
  }
}

TEST(WatchedSecretStore, OverlappingCallsAreOneWait) {
  HookedStore inner;
  WatchedSecretStore watched(inner);
  RecordingEventSink sink;
  watched.report_to(sink);
  // Both calls are inside the store before either returns.
  std::latch both_inside(2);
  // Each call waits here for the other, so the test would hang if the wrapper let in one call at a
  // time.
  inner.inside = [&] { both_inside.arrive_and_wait(); };
  std::thread other([&] { (void)watched.load("u/b"); });
  (void)watched.load("u/a");
  // Joined before the sink is read, since either thread may be the one that ends the wait.
  other.join();
  EXPECT_EQ(sink.take(), (std::vector<RecordedEvent>{kWaiting, kDone}));
}

TEST(WatchedSecretStore, BeforeASinkIsGivenCallsArePassedOnSilently) {
  HookedStore inner;
  WatchedSecretStore watched(inner);
  ASSERT_TRUE(watched.store("u/a", kValue).ok());
  auto loaded = watched.load("u/a");
  ASSERT_TRUE(loaded.ok());
  ASSERT_TRUE(loaded.value().has_value());
  EXPECT_EQ(inner.memory.calls(), 2);
  RecordingEventSink sink;
  watched.report_to(sink);
  // Calls that ended earlier are not reported afterwards.
  EXPECT_TRUE(sink.take().empty());
}

}  // namespace
}  // namespace qm::app
