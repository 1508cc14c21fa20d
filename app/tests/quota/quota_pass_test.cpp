// The quota monitor's refresh pass over a real vault: due entries read at once, outcomes and
// next due times recorded, snapshots and alert marks stored, the two "quota-changed" events,
// notices, and what a lock or a credential change does to a pass.
#include <thread>

#include "qm/app/quota/refresh_pass.h"
#include "qm/core/vault/item_store.h"
#include "quota_test_bed.h"

namespace qm::app::testbed {
namespace {

using json = nlohmann::json;

// Most tests here share one route: they write items into the vault, script replies on transport_,
// start a pass by command, then read the outcome from quota_list rows, the hub's states, and the
// recorded events, notices and log lines. quota_refresh reads the entries it is given even before
// they are due, while quota_refresh_stale respects each entry's next_at. The clock stands still
// unless a test advances it, so due times are compared to the millisecond. Reading the event names
// also empties them, which is why tests discard earlier ones before counting. The retry table test
// needs no vault and calls the timing functions directly.
constexpr std::string_view kBalance8 =
    R"({"balance_infos":[{"currency":"CNY","total_balance":"8"}]})";

// Returns a copy taken inside with_states, so the value is a picture of that moment. Fetch it
// again after each pass, as the tests below do, or the assertions will look at old figures.
QuotaEntryState state_of(QuotaHub& hub, const std::string& id) {
  return hub.with_states([&](QuotaStates& s) { return s.at(id); });
}

class QuotaPassTest : public QuotaTest {};

// Three entries cover three outcomes: a balance below its threshold, a percentage with plenty
// left, and an entry with no credential, which has nothing to read.
TEST_F(QuotaPassTest, ReadsTheEntriesStoresSnapshotsAndAnnouncesTwice) {
  const std::string ds = entry({{"name", "DS"},
                                {"provider", "deepseek"},
                                {"credential_ref", api_key("ds", "deepseek")},
                                {"alert_threshold", 10}});
  const std::string oc = entry({{"name", "OC"},
                                {"provider", "opencode"},
                                {"credential_ref", api_key("oc", "opencode", "go")}});
  const std::string manual = entry({{"name", "Cursor"}, {"provider", "Cursor"}});
  // The scripted balance of 8 is under this entry's alert_threshold of 10, which makes the row low
  // and produces the single notice checked further down.
  transport_.answer(kDeepseekUrl, 200, std::string(kBalance8));
  transport_.answer(kOpencodeUrl, 200, R"({"monthly":{"percent":3}})");
  (void)bed_.event_names();

  refresh();
  EXPECT_EQ(quota_events(), 2u);
  EXPECT_EQ(transport_.requests(kDeepseekUrl), 1u);
  EXPECT_EQ(transport_.requests(kOpencodeUrl), 1u);

  const json ds_row = row(ds);
  EXPECT_EQ(ds_row["source"],
            (json{{"kind", "key"}, {"label", "API Key · ds"}, {"local", nullptr}}));
  // The service sends the balance as the string "8"; the stored window holds it as the number 8.0.
  EXPECT_EQ(ds_row["snapshot"]["windows"][0]["kind"],
            (json{{"type", "money"}, {"amount", 8.0}, {"currency", "CNY"}}));
  // Exact equality works because the manual clock has not moved since the pass.
  EXPECT_EQ(ds_row["checked_at"], clock_.wall_ms());
  EXPECT_TRUE(ds_row["low"]);
  EXPECT_FALSE(ds_row["checking"]);
  EXPECT_FALSE(row(oc)["low"]);
  const json manual_row = row(manual);
  EXPECT_FALSE(manual_row["auto"]);
  EXPECT_TRUE(manual_row["source"].is_null());
  EXPECT_TRUE(manual_row["snapshot"].is_null());
  EXPECT_EQ(hub().low_count(), 1u);
  EXPECT_EQ(notices_.shown(),
            (std::vector<platform::ShownNotice>{{"DS 余量不足", "余额剩 8.00 CNY"}}));

  // Nothing is due now: a background pass reads nothing and announces nothing.
  ok("quota_refresh_stale");
  // The count is zero and not two because the earlier quota_events() call already took the names
  // of the first pass.
  EXPECT_EQ(quota_events(), 0u);
  EXPECT_EQ(transport_.total(), 2u);

  // After a restart (the states forgotten) the stored snapshot shows before any reading.
  hub().reset();
  EXPECT_EQ(row(ds)["snapshot"], ds_row["snapshot"]);
  // The snapshot comes back from the vault, but the time of the last check lives in the forgotten
  // state, so it is null until the next reading.
  EXPECT_TRUE(row(ds)["checked_at"].is_null());
  EXPECT_EQ(transport_.total(), 2u);
}

// One entry goes through two network failures, a rejected key and a success. The failure count
// runs on across error kinds; the kind decides how long the wait is.
TEST_F(QuotaPassTest, FailuresBackOffByKindAndASuccessClearsThem) {
  const std::string ds = entry(
      {{"name", "DS"}, {"provider", "deepseek"}, {"credential_ref", api_key("ds", "deepseek")}});
  transport_.refuse(kDeepseekUrl);
  refresh();
  const json error = row(ds)["error"];
  EXPECT_EQ(error["kind"], "network");
  EXPECT_TRUE(error["transient"]);
  auto st = state_of(hub(), ds);
  EXPECT_EQ(st.failures, 1u);
  // The wait is one minute doubled once per failure: 60'000 × 2 = 120'000 ms after the first,
  // 60'000 × 4 = 240'000 after the second.
  EXPECT_EQ(st.next_at, clock_.wall_ms() + 120'000);

  // Not yet due; then due, failing again: the back-off doubles.
  clock_.advance(119'999);
  // The clock is one millisecond short of next_at here, so the request count must stay at one. The
  // next advance of 1 lands exactly on it, which shows that an entry is due when the times are
  // equal.
  ok("quota_refresh_stale");
  EXPECT_EQ(transport_.requests(kDeepseekUrl), 1u);
  clock_.advance(1);
  ok("quota_refresh_stale");
  EXPECT_EQ(transport_.requests(kDeepseekUrl), 2u);
  st = state_of(hub(), ds);
  EXPECT_EQ(st.failures, 2u);
  EXPECT_EQ(st.next_at, clock_.wall_ms() + 240'000);

  // A rejected key is logged with its kind and waits the whole interval (30 minutes).
  transport_.answer(kDeepseekUrl, 401, "");
  // The entry is not due for another 240'000 ms, yet naming it in quota_refresh reads it at once.
  refresh({ds});
  st = state_of(hub(), ds);
  // The third failure is counted like the others, although the wait for a rejected key does not
  // grow with the count.
  EXPECT_EQ(st.failures, 3u);
  EXPECT_EQ(st.next_at, clock_.wall_ms() + 1'800'000);
  EXPECT_FALSE(row(ds)["error"]["transient"]);
  EXPECT_TRUE(logged("余量：" + ds + " 查询失败（rejected）："));

  transport_.answer(kDeepseekUrl, 200, std::string(kBalance8));
  refresh({ds});
  st = state_of(hub(), ds);
  EXPECT_EQ(st.failures, 0u);
  EXPECT_FALSE(st.last_error);
  // After a success the next reading is a full interval away, the same distance as after the
  // rejection; the cleared count and error are what tell the two apart.
  EXPECT_EQ(st.next_at, clock_.wall_ms() + 1'800'000);
  EXPECT_TRUE(row(ds)["error"].is_null());
}

TEST(QuotaRetryTable, NextDueTimeByKindAndFailureCount) {
  using quota::QuotaError;
  // Thirty minutes in milliseconds. It is both the full wait for lasting errors and the upper
  // limit of the back-off.
  constexpr std::int64_t kInterval = 1'800'000;
  struct Case {
    const char* name;
    QuotaError error;
    std::uint32_t failures;
    // Milliseconds from now, not a due time. The loop adds it to a now of 1000, so a function that
    // returned a bare wait would fail.
    std::int64_t wait;
  };
  // The fourth network failure waits 60'000 × 16 = 960'000. The fifth would wait 60'000 × 32 =
  // 1'920'000, which exceeds the interval and is cut to 1'800'000. Statuses 503 and 429 back off
  // like network errors, while 404 waits the interval. An expired login waits a flat 300'000 even
  // at its seventh failure.
  const Case cases[] = {
      {"network_first", QuotaError::network("x"), 1, 120'000},
      {"network_fourth", QuotaError::network("x"), 4, 960'000},
      {"network_fifth_capped", QuotaError::network("x"), 5, kInterval},
      {"upstream_503", QuotaError::upstream(503, "x"), 2, 240'000},
      {"upstream_429", QuotaError::upstream(429, "x"), 1, 120'000},
      {"upstream_404", QuotaError::upstream(404, "x"), 1, kInterval},
      {"expired", QuotaError::expired("x"), 7, 300'000},
      {"rejected", QuotaError::rejected("x"), 1, kInterval},
      {"missing", QuotaError::missing("x"), 1, kInterval},
      {"decoding", QuotaError::decoding("x"), 3, kInterval},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quota_next_after_failure(c.error, c.failures, 1000, kInterval), 1000 + c.wait)
        << c.name;
  // From the tenth failure on the back-off stays at 1024 minutes.
  EXPECT_EQ(quota_next_after_failure(QuotaError::network("x"), 40, 0, INT64_MAX / 2),
            60'000LL * 1024);
  // A daily interval of 1440 minutes does not stretch the five-minute wait for an expired login.
  EXPECT_EQ(quota_next_after_failure(QuotaError::expired("x"), 1, 0, quota_interval_ms(1440)),
            300'000);
  // Intervals have a floor of five minutes: 0 and 3 minutes both become 300'000 ms, while 30
  // minutes passes through unchanged.
  EXPECT_EQ(quota_interval_ms(0), 300'000);
  EXPECT_EQ(quota_interval_ms(3), 300'000);
  EXPECT_EQ(quota_interval_ms(30), 1'800'000);
}

TEST_F(QuotaPassTest, ALockDuringTheReadingsDropsTheirResults) {
  const std::string ds = entry(
      {{"name", "DS"}, {"provider", "deepseek"}, {"credential_ref", api_key("ds", "deepseek")}});
  transport_.answer(kDeepseekUrl, 200, std::string(kBalance8));
  // The hold must be in place before the thread starts, or the reading could finish before the
  // lock arrives.
  transport_.hold();
  // The pass needs its own thread because the held request blocks its caller until release(), and
  // this thread is the one that calls it.
  std::thread pass([this] { quota_refresh_run(services(), std::vector<std::string>{}, true); });
  // Once one request is waiting, the pass is known to be past its start and in the middle of a
  // reading. Locking earlier could let the pass find a locked vault and send nothing, which is the
  // other case tested below.
  transport_.wait_for_waiting(1);
  ok("lock");
  transport_.release();
  // Joining before the assertions makes sure that the pass has finished handling the late reply.
  pass.join();

  EXPECT_EQ(hub().with_states([](QuotaStates& s) { return s.size(); }), 0u);
  EXPECT_FALSE(logged("保存查询结果失败"));
  EXPECT_TRUE(notices_.shown().empty());
  EXPECT_EQ(call("quota_list"), err(ErrorCode::kLocked, "保险库已锁定"));
  // A pass while locked does nothing at all.
  (void)bed_.event_names();
  refresh();
  EXPECT_EQ(quota_events(), 0u);
  EXPECT_EQ(transport_.requests(kDeepseekUrl), 1u);
}

TEST_F(QuotaPassTest, ACredentialChangeMakesTheEntryDueAndKeepsItsSnapshot) {
  const json body = {
      {"name", "DS"}, {"provider", "deepseek"}, {"credential_ref", api_key("a", "deepseek")}};
  const std::string ds = entry(body);
  transport_.answer(kDeepseekUrl, 200, std::string(kBalance8));
  refresh();
  ok("quota_refresh_stale");
  EXPECT_EQ(transport_.requests(kDeepseekUrl), 1u);

  transport_.refuse(kDeepseekUrl);
  refresh({ds});
  // Without a recorded failure first, the zero count checked after the credential change would
  // prove nothing.
  ASSERT_EQ(state_of(hub(), ds).failures, 1u);

  json changed = body;
  changed["credential_ref"] = api_key("b", "deepseek");
  ok("update_item", {{"id", ds}, {"data", changed}});
  ok("quota_list");  // the synchronisation sees the new credential
  const auto st = state_of(hub(), ds);
  // Zero lies before any time this clock shows, so the entry is due for the next background pass
  // without the clock moving.
  EXPECT_EQ(st.next_at, 0);
  EXPECT_EQ(st.failures, 0u);
  EXPECT_FALSE(st.last_error);
  EXPECT_TRUE(st.snapshot);
  ok("quota_refresh_stale");
  // The three requests are the first reading, the refused one and the one after the change. The
  // background pass between the first two added none, because the entry was not due.
  EXPECT_EQ(transport_.requests(kDeepseekUrl), 3u);
}

TEST_F(QuotaPassTest, ASelectionOfAManualEntryReadsNothingAndAnnouncesNothing) {
  const std::string manual = entry({{"name", "Cursor"}, {"provider", "Cursor"}});
  const std::string unlinked = entry({{"name", "Claude"}, {"provider", "claude"}});
  (void)bed_.event_names();
  // The selection mixes an entry without a credential, one whose service is known but not linked,
  // and an id that does not exist. None of them can be read, so no event is sent.
  refresh({manual, unlinked, "no-such-id"});
  EXPECT_EQ(quota_events(), 0u);
  EXPECT_EQ(transport_.total(), 0u);
  EXPECT_FALSE(row(unlinked)["auto"]);
}

TEST_F(QuotaPassTest, LowWindowsAreToldOnceUntilTheyRecover) {
  const std::string ds = entry({{"name", "DS"},
                                {"provider", "deepseek"},
                                {"credential_ref", api_key("ds", "deepseek")},
                                {"alert_threshold", 10}});
  // Puts the amount between the two halves of the reply, so "3.5" becomes a total_balance of
  // "3.5", a string as in kBalance8.
  const auto balance = [](const char* amount) {
    return std::string(R"({"balance_infos":[{"currency":"CNY","total_balance":")") + amount +
           "\"}]}";
  };
  struct Step {
    const char* amount;
    bool notify;
    // The running total of notices after the step, not the number shown by that step.
    std::size_t told;
  };
  // Low, still low, recovered, low again; then low with notices off is marked but not told.
  const Step steps[] = {{"3.5", true, 1}, {"2", true, 1},  {"50", true, 1},
                        {"1", true, 2},   {"70", true, 2}, {"4", false, 2}};
  for (const auto& step : steps) {
    (void)bed_.state().with_settings([&](Settings& s) { s.quota_notify = step.notify; });
    transport_.answer(kDeepseekUrl, 200, balance(step.amount));
    // The mark set by 3.5 silences 2, the recovery at 50 removes it, and so 1 is told again. After
    // 70 the mark is gone once more, and 4 sets it without a notice because notices are off.
    refresh({ds});
    EXPECT_EQ(notices_.shown().size(), step.told) << step.amount;
  }
  EXPECT_EQ(notices_.shown()[0], (platform::ShownNotice{"DS 余量不足", "余额剩 3.50 CNY"}));
  EXPECT_EQ(notices_.shown()[1].body, "余额剩 1.00 CNY");
  // Turning notices on again does not bring the withheld one back while it stays low.
  (void)bed_.state().with_settings([](Settings& s) { s.quota_notify = true; });
  transport_.answer(kDeepseekUrl, 200, balance("4"));
  refresh({ds});
  EXPECT_EQ(notices_.shown().size(), 2u);
}

TEST_F(QuotaPassTest, AFailedNoticeIsLoggedAndItsMarkStays) {
  const std::string ds = entry({{"name", "DS"},
                                {"provider", "deepseek"},
                                {"credential_ref", api_key("ds", "deepseek")},
                                {"alert_threshold", 10}});
  transport_.answer(kDeepseekUrl, 200, std::string(kBalance8));
  // The notifier reports an error in place of showing the notice; the text given here must reach
  // the log line inside the brackets.
  notices_.fail_with(platform::NotifyError{platform::NotifyErrorCode::kNotShown,
                                           "org.freedesktop.DBus.Error.ServiceUnknown"});
  refresh();
  EXPECT_TRUE(
      logged("发送系统通知失败：通知没有发出（org.freedesktop.DBus.Error.ServiceUnknown）"));
  // The notifier works again from here, so silence after the second pass can come only from the
  // mark left by the first one.
  notices_.fail_with(std::nullopt);
  refresh();
  EXPECT_TRUE(notices_.shown().empty());
}

}  // namespace
}  // namespace qm::app::testbed
