// The Kimi Code reader: base addresses, both answer shapes, the booster wallet and the level.
#include <gtest/gtest.h>

#include "qm/quota/kimi_base.h"
#include "reader_test_support.h"

namespace qm::quota {
namespace {

using testing::ReaderTest;
using Kind = QuotaProviderKind;
using Name = QuotaWindowId::Name;

TEST(KimiBase, ConfiguredAndDefaultAddresses) {
  struct Case {
    std::optional<std::string_view> configured;
    std::optional<std::string_view> variant;
    const char* want;
  };
  // Trailing slashes are dropped first. An empty path then gets /coding/v1, /coding gets /v1, and
  // a longer path is kept as it is. An address that is not https, or has nothing left after
  // trimming, is ignored, and the variant picks the default: code-intl gives the .ai host, and the
  // other variants tried here, or none, give the .com host.
  const Case cases[] = {
      {"https://kimi.example.test", {}, "https://kimi.example.test/coding/v1"},
      {"https://kimi.example.test/coding", {}, "https://kimi.example.test/coding/v1"},
      {"https://kimi.example.test/coding/v1", {}, "https://kimi.example.test/coding/v1"},
      {"https://kimi.example.test/coding/v2/x", {}, "https://kimi.example.test/coding/v2/x"},
      {"https://kimi.example.test///", {}, "https://kimi.example.test/coding/v1"},
      {"ftp://kimi.example.test", {}, "https://api.kimi.com/coding/v1"},
      {"http://kimi.example.test", {}, "https://api.kimi.com/coding/v1"},
      {"httpx://kimi.example.test", "code-intl", "https://api.kimi.ai/coding/v1"},
      {"///", {}, "https://api.kimi.com/coding/v1"},
      {{}, "code-intl", "https://api.kimi.ai/coding/v1"},
      {{}, "code-cn", "https://api.kimi.com/coding/v1"},
      {{}, "other", "https://api.kimi.com/coding/v1"},
      {{}, {}, "https://api.kimi.com/coding/v1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.configured.value_or("<none>"));
    EXPECT_EQ(kimi_base_url(c.configured, c.variant), c.want);
  }
}

// Offers two ways to authenticate. SetUp writes the command line tool's login for reads through
// LocalSource::kKimiCode, while member() passes a member key instead.
class KimiTest : public ReaderTest {
 protected:
  void SetUp() override {
    home_.write(".kimi-code/credentials/kimi-code.json", R"({"access_token":"kimi-login"})");
  }
  Result<Snapshot, QuotaError> member(std::optional<std::string> variant = "code-cn") {
    return read(Kind::kKimi, key("sk-kimi-member", std::move(variant)));
  }
};

TEST_F(KimiTest, CurrentShapeWithTheLevelRequest) {
  // The replies are used in order: usage first, then the level request that supplies the plan.
  // Ratios become percentages, so 1.5 would be 150 and is capped at 100, and the text "0.25" reads
  // as 25.
  transport_
      .reply(200, R"({"usages":{"limit_5h":{"used_ratio":0.42},"limit_7d":{"used_ratio":1.5},)"
                  R"("limit_month_total":{"used_ratio":"0.25"}}})")
      .reply(200, R"({"user_level_name":"LEVEL_BASIC"})");
  const auto s = read(Kind::kKimi, LocalSource::kKimiCode);
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(labels(*s), (std::vector<std::string>{"\"five_hour\"", "\"weekly\"", "\"monthly\""}));
  // 0.42 has no exact binary form, so its product with 100 may be off by a rounding step; 0.25 is
  // exact and can be compared directly.
  EXPECT_NEAR(*s->windows[0].used_percent, 42, 1e-9);
  EXPECT_EQ(s->windows[1].used_percent, 100);
  EXPECT_EQ(s->windows[2].used_percent, 25);
  EXPECT_EQ(s->plan, "Basic");
  ASSERT_EQ(transport_.seen().size(), 2u);
  EXPECT_EQ(transport_.seen()[0].url, "https://api.kimi.com/coding/v1/usages");
  EXPECT_EQ(transport_.seen()[1].url, "https://api.kimi.com/coding/v1/me");
  EXPECT_EQ(transport_.seen()[1].header("Authorization"), "Bearer kimi-login");
}

TEST_F(KimiTest, BoosterWallet) {
  struct Case {
    const char* name;
    const char* balance;
    std::optional<Window> want;
  };
  const auto booster = [](double amount, double used) {
    return Window{QuotaWindowId::named(Name::kBooster), MoneyKind{amount, "CNY"}, used, {}};
  };
  // Amounts come in units of a hundred millionth: 250000000 left is 2.5. Of 1000000000, 750000000
  // is gone, which is 75 percent. A missing amountLeft counts as nothing left, hence 0 and 100
  // percent.
  const Case cases[] = {
      {"quarter_left", R"({"type":"BOOSTER","amount":1000000000,"amountLeft":250000000})",
       booster(2.5, 75)},
      {"nothing_left_given", R"({"type":"BOOSTER","amount":"1000000000"})", booster(0, 100)},
      {"other_type", R"({"type":"GIFT","amount":1000000000})", std::nullopt},
      {"empty_wallet", R"({"type":"BOOSTER","amount":0})", std::nullopt},
      {"amount_text_unreadable", R"({"type":"BOOSTER","amount":"lots"})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The first currency is empty on purpose, so the expected CNY has to come from monthlyUsed.
    transport_.reply(200, std::string(R"({"boosterWallet":{"monthlyChargeLimit":{"currency":""},)"
                                      R"("monthlyUsed":{"currency":"CNY"},"balance":)") +
                              c.balance + "}}");
    // The level request follows a usable answer, so a second reply is queued just for those cases.
    if (c.want)
      transport_.reply(500, "");
    const auto s = member();
    if (!c.want) {
      ASSERT_FALSE(s.ok());
      EXPECT_EQ(s.error().kind(), QuotaError::Kind::kDecoding);
      // rfind with position 0 tests for a prefix, leaving the quoted body after the brace open.
      EXPECT_EQ(s.error().message().rfind("新旧两套结构都对不上：{", 0), 0u);
      continue;
    }
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(s->windows,
              std::vector<Window>{*c.want});  // only the booster: still the current shape
    EXPECT_FALSE(s->plan);                    // the level request failed with 500
  }
}

TEST_F(KimiTest, LegacyShape) {
  // The limits cover the units and the gaps. 5 hours and 18000 seconds are both the five-hour
  // window, and a duration without a unit is in minutes. 0.4 minutes is too short for a length
  // label and becomes a plan window. The entry with limit 0 and the one without detail are
  // dropped. The usage object adds the second plan window.
  transport_.reply(
      200,
      R"({"user":{"membership":{"level":"LEVEL_INTERMEDIATE"}},"limits":[)"
      R"({"window":{"duration":5,"timeUnit":"TIME_UNIT_HOUR"},"detail":{"limit":100,"remaining":30}},)"
      R"({"window":{"duration":7,"timeUnit":"TIME_UNIT_DAY"},"detail":{"limit":100,"used":120}},)"
      R"({"window":{"duration":18000,"timeUnit":"TIME_UNIT_SECOND"},"detail":{"limit":10,"used":1}},)"
      R"({"window":{"duration":90},"detail":{"limit":10,"used":1}},)"
      R"({"window":{"duration":0.4,"timeUnit":"TIME_UNIT_MINUTE"},"detail":{"limit":10,"used":1}},)"
      R"({"window":{"duration":5},"detail":{"limit":0,"used":1}},)"
      R"({"window":{"duration":5}}],"usage":{"limit":"50","used":5}})");
  const auto s = member();
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(transport_.seen().size(), 1u);  // the plan came with the answer
  EXPECT_EQ(s->plan, "Intermediate");
  // Normalised order: minutes 90, five_hour (twice, in answer order), weekly, then the plans.
  EXPECT_EQ(labels(*s),
            (std::vector<std::string>{R"({"minutes":90})", "\"five_hour\"", "\"five_hour\"",
                                      "\"weekly\"", "\"plan\"", "\"plan\""}));
  // The answer gives a limit of 100 and 30 remaining, so the used count is derived as 70.
  EXPECT_EQ(s->windows[1].kind, (WindowKind{CountKind{70, 100}}));
  EXPECT_EQ(s->windows[1].used_percent, 70);
  // The count keeps the 120 that was reported; the cap applies to the percentage alone.
  EXPECT_EQ(s->windows[3].kind, (WindowKind{CountKind{120, 100}}));
  EXPECT_EQ(s->windows[3].used_percent, 100);
  EXPECT_EQ(s->windows[5].kind, (WindowKind{CountKind{5, 50}}));
}

TEST_F(KimiTest, StatusesAndKeys) {
  transport_.reply(404, R"({"message":"x"})");
  EXPECT_EQ(member().error(), QuotaError::upstream(404, "账号没有开通 Kimi Code 会员"));
  transport_.reply(401, "");
  EXPECT_EQ(member().error(), QuotaError::rejected("Kimi Code 的会员 Key 无效或已失效"));
  EXPECT_EQ(transport_.seen().size(), 2u);  // a member key is never retried
  transport_.reply(403, "");
  // The wording depends on the credential: a refused local login tells the user to log in again,
  // while a refused key is called invalid.
  EXPECT_EQ(read(Kind::kKimi, LocalSource::kKimiCode).error(),
            QuotaError::rejected("Kimi Code CLI 的登录已失效，请运行 kimi 重新登录"));
  // These variants do not go with a member key, so the read stops before sending. The same holds
  // for another tool's login below, which is why the request count stays at 3.
  for (const char* variant : {"cn", "intl"}) {
    SCOPED_TRACE(variant);
    const auto refused = member(variant);
    EXPECT_EQ(refused.error().kind(), QuotaError::Kind::kMissing);
    EXPECT_NE(refused.error().message().find("（以 sk-kimi- 开头）"), std::string::npos);
  }
  EXPECT_EQ(read(Kind::kKimi, LocalSource::kClaudeCode).error().kind(), QuotaError::Kind::kMissing);
  EXPECT_EQ(transport_.seen().size(), 3u);

  // An empty level name leaves the plan unset and does not fail the read.
  transport_.reply(200, R"({"usages":{"limit_5h":{"used_ratio":0.1}}})")
      .reply(200, R"({"user_level_name":""})");
  const auto s = member("code-intl");
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->plan);
  // Index 3 is the first request of this read, as three went out earlier in the test.
  EXPECT_EQ(transport_.seen()[3].url, "https://api.kimi.ai/coding/v1/usages");
  EXPECT_EQ(transport_.seen()[3].header("Authorization"), "Bearer sk-kimi-member");
}

TEST_F(KimiTest, LevelRequestPastTheBudgetLeavesThePlanOut) {
  // The clock jumps 31 seconds while the first answer is served, which uses up the time allowed
  // for the read. The level request is then skipped, so one request is seen and the windows are
  // still returned.
  transport_.reply(200, R"({"usages":{"limit_5h":{"used_ratio":0.1}}})").then([&](const auto&) {
    clock_.advance(std::chrono::seconds(31));
  });
  const auto s = read(Kind::kKimi, LocalSource::kKimiCode);
  ASSERT_TRUE(s.ok());
  EXPECT_FALSE(s->plan);
  EXPECT_EQ(transport_.seen().size(), 1u);
}

}  // namespace
}  // namespace qm::quota
