/*
 * Checks how a stored JSON item becomes a quota entry, when that entry renews next, and how
 * provider ids are parsed. Reading an item is lenient: a field that is missing, of the wrong type
 * or out of range takes its default or stays empty, and the entry is still produced. The renewal
 * tests skip JSON and fill in the two date fields directly, with today passed in, so they do not
 * depend on the system clock. Most tests are tables whose case name is traced on failure.
 */
#include "qm/quota/entry.h"

#include <gtest/gtest.h>

namespace qm::quota {
namespace {

using nlohmann::json;

TEST(QuotaEntry, ReadsBodyLeniently) {
  // Texts are trimmed first, so a name of blanks is empty and gets the placeholder name. The
  // provider text keeps its spelling while the kind is matched without regard to case.
  const auto e = quota_entry_from_item("id-1", json{{"provider", "  Kimi "}, {"name", "   "}});
  EXPECT_EQ(e.id, "id-1");
  EXPECT_EQ(e.name, "未命名订阅");
  EXPECT_EQ(e.provider, "Kimi");
  EXPECT_EQ(e.kind, QuotaProviderKind::kKimi);
  EXPECT_EQ(e.alert_threshold, 20);
  EXPECT_FALSE(e.credential_ref);

  const auto all = quota_entry_from_item("id-2", json{{"name", " Pro "},
                                                      {"provider", "claude-code"},
                                                      {"credential_ref", " local:codex "},
                                                      {"plan", 5},
                                                      {"monthly_price", " $20 "},
                                                      {"notes", "x"}});
  EXPECT_EQ(all.name, "Pro");
  EXPECT_EQ(all.kind, std::nullopt);  // the whole text must match an id
  EXPECT_EQ(all.credential_ref, "local:codex");
  EXPECT_FALSE(all.plan);  // not a string
  EXPECT_EQ(all.monthly_price, "$20");

  // A body that is not an object still gives an entry, filled with defaults.
  const auto not_object = quota_entry_from_item("id-3", json::array({1, 2}));
  EXPECT_EQ(not_object.name, "未命名订阅");
  EXPECT_EQ(not_object.provider, "");
}

TEST(QuotaEntry, AlertThresholdAndBillingDay) {
  struct Case {
    const char* name;
    json threshold;
    double want;
  };
  // Negative, unreadable, boolean and infinite values fall back to the default of 20, while 0 and
  // values above 100 are kept as given.
  const Case thresholds[] = {
      {"string_15", "15", 15},           {"negative", -5, 20},        {"zero", 0, 0},
      {"minus_zero", -0.0, 0},           {"not_a_number", "abc", 20}, {"no_upper_bound", 250, 250},
      {"padded_string", " 12.5 ", 12.5}, {"boolean", true, 20},       {"infinite_text", "inf", 20},
  };
  for (const auto& c : thresholds) {
    SCOPED_TRACE(c.name);
    const double got =
        quota_entry_from_item("x", json{{"alert_threshold", c.threshold}}).alert_threshold;
    EXPECT_EQ(got, c.want);
    // -0.0 compares equal to 0, so the check above cannot tell them apart; the sign bit can.
    EXPECT_FALSE(std::signbit(got));
  }
  struct DayCase {
    const char* name;
    json day;
    std::optional<std::uint32_t> want;
  };
  // Fractions are cut off before the range check, so 31.9 is day 31. Days outside 1 to 31 give no
  // billing day; they are not moved to the nearest valid one.
  const DayCase days[] = {
      {"fraction_truncated", 31.9, 31u}, {"string_zero", "0", std::nullopt},
      {"thirty_two", 32, std::nullopt},  {"string_seven", "7", 7u},
      {"negative", -3, std::nullopt},    {"huge", 1e20, std::nullopt},
  };
  for (const auto& c : days) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quota_entry_from_item("x", json{{"billing_day", c.day}}).billing_day, c.want);
  }
}

TEST(QuotaEntry, RenewAtParsesStrictDates) {
  EXPECT_EQ(quota_entry_from_item("x", json{{"renew_at", " 2026-03-05 "}}).renew_at,
            (CivilDate{2026, 3, 5}));
  // Blanks around the date are trimmed, but the digits must be padded and nothing may follow.
  // 2026-02-30 has the right shape and fails because no such day exists.
  for (const char* bad : {"2026/03/05", "2026-02-30", "2026-3-5", "2026-03-05x", ""}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(quota_entry_from_item("x", json{{"renew_at", bad}}).renew_at);
  }
  EXPECT_EQ(civil_date_format({2027, 1, 5}), "2027-01-05");
}

TEST(QuotaEntry, NextRenewal) {
  struct Case {
    const char* name;
    std::optional<CivilDate> renew_at;
    std::optional<std::uint32_t> billing_day;
    CivilDate today;
    std::optional<CivilDate> want;
  };
  // A billing day past the end of the month falls on its last day, and a date equal to today still
  // counts. In renew_past_with_day the renewal date is over, so day 3 takes over: May 3 is before
  // May 10, which gives June 3.
  const Case cases[] = {
      {"day_31_in_february", {}, 31u, {2026, 2, 10}, CivilDate{2026, 2, 28}},
      {"day_31_in_april_on_the_30th", {}, 31u, {2026, 4, 30}, CivilDate{2026, 4, 30}},
      {"passed_in_december", {}, 5u, {2026, 12, 20}, CivilDate{2027, 1, 5}},
      {"leap_february", {}, 30u, {2028, 2, 1}, CivilDate{2028, 2, 29}},
      {"renew_today", CivilDate{2026, 5, 1}, {}, {2026, 5, 1}, CivilDate{2026, 5, 1}},
      {"renew_past_without_day", CivilDate{2026, 4, 1}, {}, {2026, 5, 1}, std::nullopt},
      {"renew_past_with_day", CivilDate{2026, 4, 1}, 3u, {2026, 5, 10}, CivilDate{2026, 6, 3}},
      {"neither", {}, {}, {2026, 5, 1}, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QuotaEntry entry;
    entry.renew_at = c.renew_at;
    entry.billing_day = c.billing_day;
    EXPECT_EQ(quota_entry_next_renewal(entry, c.today), c.want);
  }
}

TEST(QuotaProviderKind, ParsesIdsCaseInsensitively) {
  EXPECT_EQ(quota_provider_kind_parse("Claude"), QuotaProviderKind::kClaude);
  EXPECT_EQ(quota_provider_kind_parse(" DEEPSEEK "), QuotaProviderKind::kDeepseek);
  EXPECT_EQ(quota_provider_kind_parse("claude-code"), std::nullopt);
  EXPECT_EQ(quota_provider_kind_parse("zhipu"), QuotaProviderKind::kZhipu);
  EXPECT_EQ(quota_provider_id(QuotaProviderKind::kOpencode), "opencode");
}

}  // namespace
}  // namespace qm::quota
