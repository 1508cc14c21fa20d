// The quota monitor's rules without a pass: when a window runs low, the notice texts, which
// api_key items serve which service, and what a linked key must hold.
#include <cstdlib>
#include <ctime>

#include "qm/app/quota/credential_resolve.h"
#include "qm/app/quota/low_rule.h"
#include "qm/app/quota/quota_notices.h"
#include "qm/core/vault/item_store.h"
#include "quota_test_bed.h"

namespace qm::app::testbed {
namespace {

using json = nlohmann::json;
using quota::CountKind;
using quota::MoneyKind;
using quota::PercentKind;
using quota::QuotaEntry;
using quota::QuotaProviderKind;
using quota::QuotaWindowId;
using quota::Window;
using Name = QuotaWindowId::Name;

// Local times of these tests are China's (no daylight saving); the zone in force before is put
// back afterwards.
class ShanghaiTime {
 public:
  // TZ belongs to the whole process, so an object of this class must live as long as the local
  // times under test are being formatted. The old value is copied before setenv, which may
  // invalidate the pointer from getenv.
  ShanghaiTime() {
    if (const char* tz = std::getenv("TZ"))
      saved_ = tz;
    setenv("TZ", "Asia/Shanghai", 1);
    // setenv changes just the variable; tzset makes the C library take up the new zone.
    tzset();
  }
  // A variable that was not set before is removed again, not left behind with a value, and the
  // second tzset brings the library back in step.
  ~ShanghaiTime() {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }

 private:
  // Empty when TZ was not set at all, which the destructor must tell apart from a set value.
  std::optional<std::string> saved_;
};

// 2026-12-02 10:00 in Shanghai.
constexpr std::int64_t kDec2At10 = 1'796'176'800'000;
constexpr std::int64_t kMinute = 60'000;

// Builds an entry in memory, without the vault. The name is fixed because the notice titles are
// checked against it, and credential_ref is left for the caller to fill.
QuotaEntry entry_of(QuotaProviderKind kind, double threshold) {
  QuotaEntry e;
  e.id = "e";
  e.name = "Claude Max";
  e.kind = kind;
  e.alert_threshold = threshold;
  return e;
}

// The figure is the share already used, not what is left; nullopt means that the service gave
// none. The reset time is in wall-clock milliseconds.
Window percent(Name name, std::optional<double> used, std::optional<std::int64_t> resets = {}) {
  return {QuotaWindowId::named(name), PercentKind{}, used, resets};
}

// For percentages the rule is 100 minus used, compared strictly with the threshold. For a DeepSeek
// balance the threshold is an amount of money instead.
TEST(QuotaLowRule, WindowsAndEntries) {
  const auto claude = entry_of(QuotaProviderKind::kClaude, 20);
  const auto deepseek = entry_of(QuotaProviderKind::kDeepseek, 10);
  const auto codex = entry_of(QuotaProviderKind::kCodex, 20);
  const Window balance = [](double a) {
    return Window{QuotaWindowId::named(Name::kBalance), MoneyKind{a, "CNY"}, {}, {}};
  }(9.99);
  struct Case {
    const char* name;
    Window window;
    // A reference, so the entries must be declared before the table and outlive it.
    const QuotaEntry& entry;
    bool low;
  };
  // With a threshold of 20, 85 used leaves 15 and is low, while 80 leaves exactly 20 and is not. A
  // balance of 9.99 is low against 10, but 10 is not. Credits are ignored for both DeepSeek and
  // Codex, even at zero. An unknown percentage and a NaN amount both count as not low.
  const Case cases[] = {
      {"remaining_15", percent(Name::kFiveHour, 85), claude, true},
      {"remaining_20_not_below", percent(Name::kFiveHour, 80), claude, false},
      {"no_used_percent", percent(Name::kWeekly, std::nullopt), claude, false},
      {"count_by_percent",
       {QuotaWindowId::named(Name::kMcp), CountKind{95, 100}, 95.0, {}},
       claude,
       true},
      {"deepseek_balance_below", balance, deepseek, true},
      {"deepseek_balance_at",
       {QuotaWindowId::named(Name::kBalance), MoneyKind{10, "CNY"}, {}, {}},
       deepseek,
       false},
      {"deepseek_other_money",
       {QuotaWindowId::named(Name::kCredits), MoneyKind{1, "CNY"}, {}, {}},
       deepseek,
       false},
      {"codex_credits_zero",
       {QuotaWindowId::named(Name::kCredits), MoneyKind{0, "USD"}, {}, {}},
       codex,
       false},
      {"money_nan",
       {QuotaWindowId::named(Name::kBalance), MoneyKind{std::nan(""), "CNY"}, {}, {}},
       deepseek,
       false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quota_window_is_low(c.window, c.entry), c.low) << c.name;

  quota::Snapshot snapshot{
      std::nullopt, {percent(Name::kFiveHour, 85), percent(Name::kWeekly, 10)}, 1};
  // One low window is enough: the first has 15 percent left, although the second still has 90.
  EXPECT_TRUE(quota_entry_is_low(snapshot, claude));
  // Now 20 and 90 percent are left, so no window is below the threshold and the entry recovers.
  snapshot.windows[0].used_percent = 80;
  EXPECT_FALSE(quota_entry_is_low(snapshot, claude));
  // A snapshot without windows and a missing snapshot are both not low, so an entry that was never
  // read raises no alert.
  EXPECT_FALSE(quota_entry_is_low(quota::Snapshot{}, claude));
  EXPECT_FALSE(quota_entry_is_low(std::nullopt, claude));
}

TEST(QuotaNoticeTexts, LabelsAndBodies) {
  const ShanghaiTime zone;
  struct Label {
    QuotaWindowId id;
    const char* text;
  };
  // Lengths in minutes use the largest unit that divides them: 300 is 5 hours, 2880 is 2 days and
  // not 48 hours, and 90 stays in minutes. Zero divides by everything and comes out as days, which
  // shows that days are tried first.
  const Label labels[] = {
      {QuotaWindowId::named(Name::kFiveHour), "5 小时额度"},
      {QuotaWindowId::named(Name::kOpus), "Opus 每周额度"},
      {QuotaWindowId::named(Name::kMcp), "MCP 调用次数"},
      {QuotaWindowId::named(Name::kBooster), "加油包"},
      {QuotaWindowId::of_minutes(300), "5 小时额度"},
      {QuotaWindowId::of_minutes(2880), "2 天额度"},
      {QuotaWindowId::of_minutes(90), "90 分钟额度"},
      {QuotaWindowId::of_minutes(0), "0 天额度"},
  };
  for (const auto& l : labels)
    EXPECT_EQ(quota_window_label_text(l.id), l.text) << l.text;

  const auto claude = entry_of(QuotaProviderKind::kClaude, 20);
  struct Body {
    const char* name;
    Window window;
    const char* text;
  };
  // From 10:00, 270 minutes lead to 14:30 the same day, so the time alone is shown. 23 hours and 5
  // minutes lead to 09:05 the next day, and the date is added although less than 24 hours have
  // passed: the calendar day decides. 87.6 used leaves 12.4, shown as 12%. Without a percentage
  // the body is just the label.
  const Body bodies[] = {
      {"today", percent(Name::kFiveHour, 92, kDec2At10 + 270 * kMinute),
       "5 小时额度剩 8%，14:30 重置"},
      {"tomorrow", percent(Name::kWeekly, 95, kDec2At10 + (23 * 60 + 5) * kMinute),
       "每周额度剩 5%，12月3日 09:05 重置"},
      {"no_reset", percent(Name::kWeekly, 87.6), "每周额度剩 12%"},
      {"no_percent", percent(Name::kPlan, std::nullopt), "套餐额度"},
      {"money",
       {QuotaWindowId::named(Name::kBalance), MoneyKind{3.5, "CNY"}, {}, {}},
       "余额剩 3.50 CNY"},
  };
  for (const auto& b : bodies) {
    // The current time is passed in, so whether a reset falls today does not depend on the day the
    // test runs.
    const QuotaNotice n = quota_low_notice(claude, b.window, kDec2At10);
    EXPECT_EQ(n.title, "Claude Max 余量不足") << b.name;
    EXPECT_EQ(n.body, b.text) << b.name;
  }
}

// The provider is matched without regard to case, but the variant must match exactly: "Kimi" with
// "code-cn" is accepted, "kimi" with "CODE-CN" is not. DeepSeek accepts any variant, while for the
// other services here the variant decides whether the key has a quota that can be read.
TEST(QuotaKindForApiKey, ProviderAndVariant) {
  struct Case {
    const char* provider;
    const char* variant;
    std::optional<QuotaProviderKind> kind;
  };
  const Case cases[] = {
      {"opencode", "go", QuotaProviderKind::kOpencode},
      {"opencode", "", std::nullopt},
      {"Kimi", "code-cn", QuotaProviderKind::kKimi},
      {"kimi", "code-intl", QuotaProviderKind::kKimi},
      {"kimi", "CODE-CN", std::nullopt},
      {"kimi", "cn", std::nullopt},
      {"zhipu", "intl-coding", QuotaProviderKind::kZhipu},
      {"zhipu", "cn", std::nullopt},
      {"DeepSeek", "", QuotaProviderKind::kDeepseek},
      {"deepseek", "anything", QuotaProviderKind::kDeepseek},
      {"openai", "", std::nullopt},
      {"", "", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quota_kind_for_api_key(c.provider, c.variant), c.kind)
        << c.provider << "/" << c.variant;
}

class QuotaCredentialTest : public QuotaTest {
 protected:
  // Resolves a reference inside with_vault, as the resolver needs the open vault. Two results are
  // nested: the outer one tells whether the vault could be used, the inner one whether the
  // credential is usable.
  Result<quota::QuotaCredential, quota::QuotaError> resolve(QuotaProviderKind kind,
                                                            std::string ref) {
    QuotaEntry e = entry_of(kind, 20);
    e.credential_ref = std::move(ref);
    auto outcome = bed_.state().with_vault(
        [&](core::Vault& v) -> core::DbResult<Result<quota::QuotaCredential, quota::QuotaError>> {
          return quota_credential_resolve(v, e, kind);
        });
    // This unwraps the outer result alone, so a refused credential still reaches the test as an
    // error it can compare.
    return std::move(outcome).value();
  }
  // Returns how the reference is described to the user. Unlike resolve, it also gives a label for
  // a reference that can no longer be used.
  std::optional<QuotaEntrySource> source(std::string ref) {
    QuotaEntry e = entry_of(QuotaProviderKind::kDeepseek, 20);
    e.credential_ref = std::move(ref);
    return bed_.state()
        .with_vault([&](core::Vault& v) -> core::DbResult<std::optional<QuotaEntrySource>> {
          return quota_entry_source(v, e);
        })
        .value();
  }
};

TEST_F(QuotaCredentialTest, LinkedKeysAreCheckedBeforeAnyRequest) {
  // Both the key and the provider carry spaces, to show that they are trimmed before use and
  // before comparison.
  const std::string spaced =
      create("api_key", {{"name", "a"}, {"key", " ds "}, {"provider", "DeepSeek "}});
  const std::string openai = api_key("o", "openai");
  const std::string bare = create("api_key", {{"name", "b"}, {"key", "oc"}});
  // A key made of spaces alone must count as not filled in, the result of the same trimming.
  const std::string blank =
      create("api_key", {{"name", "c"}, {"key", "   "}, {"provider", "deepseek"}});
  const std::string trashed = api_key("t", "deepseek");
  ok("delete_item", {{"id", trashed}});
  // An existing id of the wrong item type: a subscription entry, not an api_key.
  const std::string other = entry({{"name", "n"}, {"provider", "x"}});

  struct Case {
    const char* name;
    QuotaProviderKind kind;
    std::string ref;
    std::optional<std::string> error;
  };
  // A trashed item, an item of another type and an unknown id all give the same message. A key
  // that names no provider is accepted, but one that names a different provider is refused for
  // DeepSeek. Claude takes the OpenAI key without comparing providers.
  const Case cases[] = {
      {"provider_case_and_space", QuotaProviderKind::kDeepseek, spaced, std::nullopt},
      {"other_provider", QuotaProviderKind::kDeepseek, openai, "关联的 API Key 不是 DeepSeek 的"},
      {"no_provider", QuotaProviderKind::kOpencode, bare, std::nullopt},
      {"blank_key", QuotaProviderKind::kDeepseek, blank, "关联的 API Key 没有填写 Key"},
      {"trashed", QuotaProviderKind::kDeepseek, trashed, "关联的 API Key 已删除，请重新选择"},
      {"other_type", QuotaProviderKind::kDeepseek, other, "关联的 API Key 已删除，请重新选择"},
      {"unknown_id", QuotaProviderKind::kZhipu, "nope", "关联的 API Key 已删除，请重新选择"},
      {"claude_takes_any_key", QuotaProviderKind::kClaude, openai, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto resolved = resolve(c.kind, c.ref);
    if (c.error) {
      // An ASSERT stops the test here, because error() is read on the next line and needs a failed
      // result.
      ASSERT_FALSE(resolved.ok()) << c.name;
      EXPECT_EQ(resolved.error(), quota::QuotaError::missing(*c.error)) << c.name;
    } else {
      ASSERT_TRUE(resolved.ok()) << c.name << ": " << resolved.error().text();
    }
  }
  const auto spaced_key = resolve(QuotaProviderKind::kDeepseek, spaced);
  EXPECT_EQ(std::get<quota::ApiKeyCredential>(spaced_key.value()).key.view(), "ds");
  // A "local:" reference names a tool's login on this machine, so it resolves to a source and not
  // to a key.
  EXPECT_EQ(std::get<quota::LocalSource>(resolve(QuotaProviderKind::kCodex, "local:codex").value()),
            quota::LocalSource::kCodex);

  EXPECT_EQ(source("local:codex")->label, "本机 Codex CLI 登录");
  EXPECT_EQ(source(trashed)->label, "已删除的 API Key");
  EXPECT_EQ(source(other)->label, "API Key · n");  // the type is not looked at for the label
  // The prefix is matched by exact case. In capitals the text is taken for an item id, and none is
  // found.
  EXPECT_EQ(source("LOCAL:codex")->label, "已删除的 API Key");
}

TEST_F(QuotaTest, ToolsProvidersAndSuggestionsFromTheHomeFolderAndTheVault) {
  // The login expires one hour after the manual clock's time, so it is still valid and the tool is
  // reported as ready.
  write_home(".claude/.credentials.json", R"({"claudeAiOauth":{"accessToken":"t","expiresAt":)" +
                                              std::to_string(clock_.wall_ms() + 3'600'000) + "}}");
  // The folder exists but holds no login file. That separates "not_logged_in" from "not_found",
  // the state of the third tool, for which nothing is created.
  std::filesystem::create_directories(home_.path() / ".codex");
  const std::string used = api_key("used", "deepseek");
  const std::string oc = api_key("  OC key ", "opencode", "go");
  (void)api_key("pay", "kimi", "cn");
  entry({{"name", "DS"}, {"provider", "deepseek"}, {"credential_ref", used}});

  const json tools = ok("quota_tools");
  ASSERT_EQ(tools.size(), 3u);
  EXPECT_EQ(tools[0], (json{{"source", "claude-code"},
                            {"state", "ready"},
                            {"binary", nullptr},
                            {"expires_at", clock_.wall_ms() + 3'600'000}}));
  EXPECT_EQ(tools[1]["state"], "not_logged_in");
  EXPECT_EQ(tools[2]["state"], "not_found");

  const json providers = ok("quota_providers");
  ASSERT_EQ(providers.size(), 6u);
  EXPECT_EQ(providers[0]["local"], (json{{"credential_ref", "local:claude-code"},
                                         {"label", "Claude Code"},
                                         {"command", "claude"},
                                         {"detected", true}}));
  // The empty .codex folder is not enough to count as detected; a login is needed.
  EXPECT_FALSE(providers[1]["local"]["detected"]);
  EXPECT_TRUE(providers[2]["local"].is_null());
  EXPECT_EQ(providers[3]["experimental"], true);
  EXPECT_EQ(providers[5]["key_provider"], "deepseek");

  // The key named "used" is left out because an entry already links to it, the kimi "cn" key
  // because that variant has no quota service, and Codex because nobody is logged in. The
  // suggested name comes from the service, while the source is the item's own name, trimmed.
  EXPECT_EQ(ok("quota_suggestions"), (json{{{"provider", "claude"},
                                            {"credential_ref", "local:claude-code"},
                                            {"name", "Claude"},
                                            {"source", "本机 Claude Code 登录"}},
                                           {{"provider", "opencode"},
                                            {"credential_ref", oc},
                                            {"name", "OpenCode Go"},
                                            {"source", "OC key"}}}));
  lock();
  EXPECT_EQ(call("quota_suggestions"), err(ErrorCode::kLocked, "保险库已锁定"));
  // The tools are found in the home folder alone, so this command still answers while the vault is
  // locked.
  EXPECT_EQ(ok("quota_tools").size(), 3u);
}

TEST_F(QuotaTest, RenewalsAreToldOncePerDate) {
  const ShanghaiTime zone;
  // The clock must be set before the rows are read, since the days left are counted from it in
  // local time.
  clock_.set(kDec2At10);
  // The billing day has no month: seen from 2 December, day 5 next falls on 5 December, three days
  // ahead.
  const std::string id = entry({{"name", "Claude Max"},
                                {"provider", "claude"},
                                {"billing_day", 5},
                                {"monthly_price", "¥1450"}});
  // Four days ahead, one more than the reminder reaches, so this entry stays silent in the first
  // pass.
  const std::string far = entry({{"name", "Far"}, {"provider", "x"}, {"renew_at", "2026-12-06"}});
  const std::string today =
      entry({{"name", "Today"}, {"provider", "x"}, {"renew_at", "2026-12-02"}});
  const json r = row(id);
  EXPECT_EQ(r["renew_on"], "2026-12-05");
  EXPECT_EQ(r["renew_in_days"], 3);

  refresh();                     // nothing to read: the pass still reminds
  auto told = notices_.shown();  // in the vault's listing order
  // Sorted by title because the order of the notices follows the vault's listing, which this test
  // does not fix.
  std::sort(told.begin(), told.end(),
            [](const auto& a, const auto& b) { return a.title < b.title; });
  EXPECT_EQ(told, (std::vector<platform::ShownNotice>{
                      {"Claude Max 即将续费", "3 天后（12月5日）续费，¥1450"},
                      {"Today 即将续费", "今天续费"}}));
  refresh();
  // The same dates were already told, so a repeated pass adds nothing.
  EXPECT_EQ(notices_.shown().size(), 2u);
  clock_.advance(86'400'000);  // 4 days ahead yesterday, 3 today
  refresh();
  ASSERT_EQ(notices_.shown().size(), 3u);
  // The clock now stands at 3 December. Far has come within three days, while Claude Max, two days
  // ahead, was already told for that date.
  EXPECT_EQ(notices_.shown()[2], (platform::ShownNotice{"Far 即将续费", "3 天后（12月6日）续费"}));

  // With notices off nothing is told and no mark is written.
  const std::string later =
      entry({{"name", "Later"}, {"provider", "x"}, {"renew_at", "2026-12-04"}});
  (void)bed_.state().with_settings([](Settings& s) { s.quota_notify = false; });
  refresh();
  // The mark is read straight from the vault, because a missing notice alone would not show
  // whether the date had been used up. The renewal is one day ahead and would be due for a
  // reminder. Low windows behave differently: they are marked even when notices are off.
  const auto mark = bed_.state().with_vault(
      [&](core::Vault& v) { return core::device_local_get(v, later, "quota_renew_notified"); });
  EXPECT_FALSE(mark.value().has_value());
  EXPECT_EQ(notices_.shown().size(), 3u);
  (void)today;
}

}  // namespace
}  // namespace qm::app::testbed
