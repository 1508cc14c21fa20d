/*
 * Checks the stored form of usage snapshots and alert keys, and the rules applied to windows
 * before they are shown. Snapshots are written to JSON and read back, with a table of texts the
 * reader must accept or refuse. The normalizing tests then drop reset times that cannot be right
 * and sort the windows in place, and the last test derives the remaining share from the used one.
 * Exact strings are compared because the written form has to stay readable by later runs.
 */
#include "qm/quota/records_json.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qm/quota/windows.h"

namespace qm::quota {
namespace {

using Name = QuotaWindowId::Name;

// Builds a window for the sorting tests, where only the label and the reset time matter; the 10
// percent used is filler.
Window percent(QuotaWindowId label, std::optional<std::int64_t> resets = {}) {
  return Window{label, PercentKind{}, 10, resets};
}

TEST(SnapshotJson, WritesTheRecordForm) {
  const Snapshot s{
      "Max",
      {Window{QuotaWindowId::named(Name::kFiveHour), PercentKind{}, 37.5, 1700000000000},
       Window{QuotaWindowId::of_minutes(90), CountKind{3, 100}, NAN, std::nullopt},
       Window{QuotaWindowId::named(Name::kBalance), MoneyKind{12.0, "CNY"}, {}, {}}},
      1700000000123};
  // Amounts keep a decimal point even when whole, so 3 is written as 3.0, while times are written
  // as integers. The NaN percentage and the unset ones all become null, as JSON has no NaN.
  EXPECT_EQ(
      quota_snapshot_json(s),
      R"({"plan":"Max","windows":[)"
      R"({"label":"five_hour","kind":{"type":"percent"},"used_percent":37.5,"resets_at":1700000000000},)"
      R"({"label":{"minutes":90},"kind":{"type":"count","used":3.0,"limit":100.0},"used_percent":null,"resets_at":null},)"
      R"({"label":"balance","kind":{"type":"money","amount":12.0,"currency":"CNY"},"used_percent":null,"resets_at":null}],)"
      R"("fetched_at":1700000000123})");
  EXPECT_EQ(quota_window_id_json(QuotaWindowId::named(Name::kFiveHour)), "\"five_hour\"");
  EXPECT_EQ(quota_window_id_json(QuotaWindowId::of_minutes(90)), R"({"minutes":90})");
}

TEST(SnapshotJson, WrittenSnapshotsReadBack) {
  // No plan, a zero fetch time, an infinity and a NaN are the values most likely to get lost on
  // the way through JSON.
  const Snapshot s{std::nullopt,
                   {Window{QuotaWindowId::named(Name::kMcp), CountKind{INFINITY, 100}, 5, {}},
                    Window{QuotaWindowId::named(Name::kOpus), PercentKind{}, 0.1, 5},
                    Window{QuotaWindowId::named(Name::kExtra), MoneyKind{NAN, "USD"}, {}, {}}},
                   0};
  const auto back = quota_snapshot_read(quota_snapshot_json(s));
  ASSERT_TRUE(back.ok()) << back.error().message();
  EXPECT_FALSE(back->plan);
  ASSERT_EQ(back->windows.size(), 3u);
  // Infinity is not preserved: JSON cannot hold it, so it reads back as NaN.
  EXPECT_TRUE(std::isnan(std::get<CountKind>(back->windows[0].kind).used));
  // Only this window can be compared whole, because NaN is unequal to itself. It also shows that
  // 0.1 survives the round trip exactly.
  EXPECT_EQ(back->windows[1], s.windows[1]);
  EXPECT_TRUE(std::isnan(std::get<MoneyKind>(back->windows[2].kind).amount));
}

TEST(SnapshotJson, ReaderAcceptsAndRefuses) {
  struct Case {
    const char* name;
    const char* text;
    bool readable;
  };
  const char* w = R"("windows":[{"label":"daily","kind":{"type":"percent"}}])";
  // This string must outlive the table, whose first row keeps a pointer into it.
  const std::string ok = std::string("{") + w + R"(,"fetched_at":1})";
  // Unknown members are let through, but a repeated known member is refused, and so is text after
  // the object. Times must be written as plain integers, so 1.0 and 1e3 fail, as does
  // 9223372036854775808, one above the largest signed 64-bit value. Minutes must fit an unsigned
  // 32-bit number: 4294967295 passes and 4294967296 does not. Labels are case sensitive, and a
  // named one may also come as an object with a null value.
  const Case cases[] = {
      {"minimal", ok.c_str(), true},
      {"extra_member", R"({"windows":[],"fetched_at":1,"more":{"x":[1]}})", true},
      {"plan_null", R"({"plan":null,"windows":[],"fetched_at":1})", true},
      {"trailing_space", "{\"windows\":[],\"fetched_at\":1} \n", true},
      {"no_fetched_at", R"({"windows":[]})", false},
      {"no_windows", R"({"fetched_at":1})", false},
      {"fractional_fetched_at", R"({"windows":[],"fetched_at":1.0})", false},
      {"exponent_fetched_at", R"({"windows":[],"fetched_at":1e3})", false},
      {"fetched_at_too_large", R"({"windows":[],"fetched_at":9223372036854775808})", false},
      {"duplicate_member", R"({"windows":[],"fetched_at":1,"fetched_at":2})", false},
      {"trailing_text", R"({"windows":[],"fetched_at":1}x)", false},
      {"type_anywhere",
       R"({"windows":[{"label":"daily","kind":{"used":1,"limit":2,"type":"count"}}],"fetched_at":1})",
       true},
      {"percent_extra_member",
       R"({"windows":[{"label":"daily","kind":{"type":"percent","percent":3}}],"fetched_at":1})",
       true},
      {"count_without_limit",
       R"({"windows":[{"label":"daily","kind":{"type":"count","used":1}}],"fetched_at":1})", false},
      {"money_without_currency",
       R"({"windows":[{"label":"daily","kind":{"type":"money","amount":1}}],"fetched_at":1})",
       false},
      {"unknown_type", R"({"windows":[{"label":"daily","kind":{"type":"ratio"}}],"fetched_at":1})",
       false},
      {"type_twice",
       R"({"windows":[{"label":"daily","kind":{"type":"percent","type":"percent"}}],"fetched_at":1})",
       false},
      {"minutes_object",
       R"({"windows":[{"label":{"minutes":4294967295},"kind":{"type":"percent"}}],"fetched_at":1})",
       true},
      {"minutes_too_large",
       R"({"windows":[{"label":{"minutes":4294967296},"kind":{"type":"percent"}}],"fetched_at":1})",
       false},
      {"minutes_negative",
       R"({"windows":[{"label":{"minutes":-1},"kind":{"type":"percent"}}],"fetched_at":1})", false},
      {"minutes_string",
       R"({"windows":[{"label":"minutes","kind":{"type":"percent"}}],"fetched_at":1})", false},
      {"named_object_null",
       R"({"windows":[{"label":{"weekly":null},"kind":{"type":"percent"}}],"fetched_at":1})", true},
      {"label_wrong_case",
       R"({"windows":[{"label":"Daily","kind":{"type":"percent"}}],"fetched_at":1})", false},
      {"resets_at_float",
       R"({"windows":[{"label":"daily","kind":{"type":"percent"},"resets_at":1.5}],"fetched_at":1})",
       false},
      {"used_percent_integer",
       R"({"windows":[{"label":"daily","kind":{"type":"percent"},"used_percent":3}],"fetched_at":1})",
       true},
      {"used_percent_text",
       R"({"windows":[{"label":"daily","kind":{"type":"percent"},"used_percent":"3"}],"fetched_at":1})",
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quota_snapshot_read(c.text).ok(), c.readable);
  }
}

TEST(SnapshotJson, NullUsedPercentReadsAsNone) {
  // A null percentage reads the same as a missing one, and the remaining share is then unknown,
  // not 0 or 100.
  const auto s = quota_snapshot_read(
      R"({"windows":[{"label":"daily","kind":{"type":"percent"},"used_percent":null}],"fetched_at":1})");
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->windows[0].used_percent);
  EXPECT_EQ(window_remaining_percent(s->windows[0]), std::nullopt);
}

TEST(AlertKeys, RoundTripAndUnreadable) {
  const std::vector<std::string> keys = {
      quota_window_id_json(QuotaWindowId::named(Name::kFiveHour)),
      quota_window_id_json(QuotaWindowId::of_minutes(90))};
  // Each key is itself a JSON text stored as a string in the array, which is why its quotes appear
  // escaped.
  EXPECT_EQ(quota_alert_keys_json(keys), R"(["\"five_hour\"","{\"minutes\":90}"])");
  EXPECT_EQ(quota_alert_keys_read(quota_alert_keys_json(keys)), keys);
  // Unreadable keys give an empty list instead of an error, so a caller cannot tell damaged data
  // from having no keys.
  EXPECT_TRUE(quota_alert_keys_read("[1]").empty());
  EXPECT_TRUE(quota_alert_keys_read("not json").empty());
}

TEST(Normalize, DropsImplausibleResetsAndSorts) {
  const std::int64_t now = 1'800'000'000'000;
  // The reset times sit on either side of the limits. One 30 seconds past is kept and one 61
  // seconds past is dropped. A five-hour window cannot reset six hours from now, so that time goes
  // too, while 399 days ahead is accepted for credits, which has no such short length.
  std::vector<Window> windows = {
      percent(QuotaWindowId::named(Name::kBalance)),
      percent(QuotaWindowId::named(Name::kWeekly), now - 30'000),
      percent(QuotaWindowId::named(Name::kFiveHour), now + 6 * 3'600'000LL),
      percent(QuotaWindowId::named(Name::kPlan), now - 61'000),
      percent(QuotaWindowId::of_minutes(60)),
      percent(QuotaWindowId::named(Name::kOpus)),
      percent(QuotaWindowId::named(Name::kExtra)),
      percent(QuotaWindowId::named(Name::kCredits), now + 399LL * 86'400'000),
  };
  quota_windows_normalize(windows, now);
  std::vector<std::string> order;
  for (const auto& w : windows)
    order.push_back(quota_window_id_json(w.label));
  // Windows with a length come first, shortest to longest, so 60 minutes precedes five hours; the
  // others follow in a fixed order that ends with the balance. Only an implausible reset time is
  // removed, not its window, so all eight remain.
  EXPECT_EQ(order, (std::vector<std::string>{R"({"minutes":60})", "\"five_hour\"", "\"weekly\"",
                                             "\"opus\"", "\"plan\"", "\"credits\"", "\"extra\"",
                                             "\"balance\""}));
  EXPECT_EQ(windows[1].resets_at, std::nullopt);              // five_hour six hours ahead
  EXPECT_EQ(windows[2].resets_at, now - 30'000);              // weekly 30 s ago kept
  EXPECT_EQ(windows[4].resets_at, std::nullopt);              // plan 61 s ago
  EXPECT_EQ(windows[5].resets_at, now + 399LL * 86'400'000);  // within 400 days
}

TEST(Normalize, EqualKeysKeepTheirOrderAndExtremesDoNotWrap) {
  // 300 minutes and five_hour rank as equal, so the sort has to be stable to keep the first one in
  // front.
  std::vector<Window> windows = {percent(QuotaWindowId::of_minutes(300), INT64_MAX),
                                 percent(QuotaWindowId::named(Name::kFiveHour), INT64_MIN)};
  // With the clock 10 ms below the largest value, INT64_MAX is a plausible time just ahead. Adding
  // an allowance to this clock, or subtracting INT64_MIN from it, would overflow, so the
  // comparison must avoid both.
  quota_windows_normalize(windows, INT64_MAX - 10);
  EXPECT_EQ(windows[0].label, QuotaWindowId::of_minutes(300));
  EXPECT_EQ(windows[0].resets_at, INT64_MAX);
  EXPECT_EQ(windows[1].resets_at, std::nullopt);
}

TEST(RemainingPercent, FromUsedPercent) {
  // The count says 1 of 2, which would leave 50, but the result comes from used_percent alone: 100
  // minus 30 is 70.
  Window w{QuotaWindowId::named(Name::kDaily), CountKind{1, 2}, 30, {}};
  EXPECT_EQ(window_remaining_percent(w), 70);
  // The result is held between 0 and 100: 130 used would give -30 and becomes 0, and -20 used
  // would give 120 and becomes 100.
  w.used_percent = 130;
  EXPECT_EQ(window_remaining_percent(w), 0);
  w.used_percent = -20;
  EXPECT_EQ(window_remaining_percent(w), 100);
  // NaN counts as nothing remaining, whereas an unset percentage below gives no value at all.
  w.used_percent = NAN;
  EXPECT_EQ(window_remaining_percent(w), 0);
  w.used_percent.reset();
  EXPECT_EQ(window_remaining_percent(w), std::nullopt);
}

}  // namespace
}  // namespace qm::quota
