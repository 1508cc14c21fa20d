// The OpenCode Go, GLM Coding Plan and DeepSeek readers, which take a linked API key.
#include <gtest/gtest.h>

#include "reader_test_support.h"

namespace qm::quota {
namespace {

using testing::ReaderTest;
using Kind = QuotaProviderKind;
using Name = QuotaWindowId::Name;

using ApiKeyReaderTest = ReaderTest;

// Covers a login given where a key is needed, blank keys, and Claude and Codex, which take only
// the login of their own tool. Every case must fail with a "missing" error.
TEST_F(ApiKeyReaderTest, KeyChecksComeBeforeAnyRequest) {
  struct Case {
    Kind kind;
    QuotaCredential credential;
    const char* message;
  };
  const Case cases[] = {
      {Kind::kOpencode, LocalSource::kCodex, "OpenCode Go 要关联一条 API Key"},
      {Kind::kZhipu, LocalSource::kKimiCode, "GLM Coding Plan 要关联一条 API Key"},
      {Kind::kDeepseek, LocalSource::kClaudeCode, "DeepSeek 要关联一条 API Key"},
      {Kind::kDeepseek, key("  \t"), "关联的 API Key 没有填写 Key"},
      {Kind::kOpencode, key(""), "关联的 API Key 没有填写 Key"},
      {Kind::kClaude, key("sk"), "Claude 只能借用本机 Claude Code 的登录"},
      {Kind::kClaude, LocalSource::kKimiCode, "Claude 只能借用本机 Claude Code 的登录"},
      {Kind::kCodex, LocalSource::kClaudeCode, "ChatGPT / Codex 只能借用本机 Codex CLI 的登录"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(read(c.kind, c.credential).error(), QuotaError::missing(c.message));
  }
  // The transport records requests, so an empty list proves that the credential was refused before
  // any network use.
  EXPECT_TRUE(transport_.seen().empty());
}

// The same windows are accepted in three places: at the top level, inside a "usage" object, and at
// the top level next to a "usage" that isn't an object. "rolling" comes out as the five-hour
// window.
TEST_F(ApiKeyReaderTest, OpencodeWindows) {
  // Each window carries one oddity: a percentage above 100, a percentage written as a string, and
  // a monthly window with no percentage, which must be left out.
  const char* windows =
      R"("rolling":{"percent":100.7,"resetsAt":null,"resets_at":1800000600},)"
      R"("weekly":{"percent":"12","resets_at":1800000600},"monthly":{"resetsAt":1})";
  for (const std::string& body :
       {std::string("{") + windows + "}", std::string(R"({"usage":{)") + windows + "}}",
        std::string(R"({"usage":5,)") + windows + "}"}) {
    SCOPED_TRACE(body);
    transport_.reply(200, body);
    // The blanks and line break around the key must not reach the Authorization header checked
    // below.
    const auto s = read(Kind::kOpencode, key("  oc-key \n"));
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(labels(*s), (std::vector<std::string>{"\"five_hour\"", "\"weekly\""}));
    EXPECT_EQ(s->windows[0].used_percent, 100);
    EXPECT_FALSE(s->windows[0].resets_at);  // "resetsAt" present decides alone
    EXPECT_EQ(s->windows[1].used_percent, 12);
    // The reset arrives in seconds and is stored in milliseconds, hence the three extra zeros.
    EXPECT_EQ(s->windows[1].resets_at, 1800000600000);
    EXPECT_EQ(s->plan, "Go");
  }
  // Index 0 is the first of the three requests made by the loop.
  EXPECT_EQ(transport_.seen()[0].url, "https://opencode.ai/zen/go/v1/usage");
  EXPECT_EQ(transport_.seen()[0].header("Authorization"), "Bearer oc-key");
  transport_.reply(200, R"({"monthly":{"percent":3}})");
  // With a percentage the monthly window does appear, so its absence above came from the missing
  // figure and not from its name.
  EXPECT_EQ(labels(*read(Kind::kOpencode, key("k"))), std::vector<std::string>{"\"monthly\""});
  transport_.reply(401, "");
  EXPECT_EQ(read(Kind::kOpencode, key("k")).error().text(), "OpenCode 的 Key 无效或已失效");
}

// Checks how the variant and the base URL settle the host, including both cases where they
// contradict each other: the base URL wins each time. With neither given, the mainland host is
// used.
TEST_F(ApiKeyReaderTest, GlmHostChoice) {
  struct Case {
    const char* name;
    std::optional<std::string> variant;
    std::optional<std::string> base;
    const char* host;
  };
  const Case cases[] = {
      {"intl_variant", "intl-coding", {}, "api.z.ai"},
      {"intl_variant_on_mainland_base", "intl-coding",
       "https://open.bigmodel.cn/api/coding/paas/v4", "open.bigmodel.cn"},
      {"cn_variant_on_intl_base", "cn-coding", "https://api.z.ai/api/coding/paas/v4", "api.z.ai"},
      {"nothing", {}, {}, "open.bigmodel.cn"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The smallest answer that reads successfully, since only the outgoing request matters here.
    transport_.reply(200, R"({"success":true,"data":{"limits":[{"percentage":1}]}})");
    ASSERT_TRUE(read(Kind::kZhipu, key(" glm-key ", c.variant, c.base)).ok());
    EXPECT_EQ(transport_.seen().back().url,
              "https://" + std::string(c.host) + "/api/monitor/usage/quota/limit");
    // This service gets the trimmed key alone, with no "Bearer " in front.
    EXPECT_EQ(transport_.seen().back().header("Authorization"), "glm-key");
  }
}

// Feeds one limit element per case through the whole reader and compares the window it becomes. An
// empty "want" means that the element must be dropped.
TEST_F(ApiKeyReaderTest, GlmLimits) {
  struct Case {
    const char* name;
    const char* element;
    std::optional<Window> want;
  };
  const auto pct = [](QuotaWindowId id, double p) { return Window{id, PercentKind{}, p, {}}; };
  // The first rows multiply unit by count: 3 × 5 is five hours, and 1 × 30 is 30 × 1440 = 43200
  // minutes, the monthly window. 90 minutes has no name and stays a minute count. Both oversized
  // week counts must end at the 32-bit maximum. The later rows check that counts beat a
  // percentage, that used is derived from remaining (1000 - 400 = 600), and that elements lacking
  // figures vanish.
  const Case cases[] = {
      {"five_hours", R"({"type":"TOKENS_LIMIT","unit":3,"number":5,"percentage":12})",
       pct(QuotaWindowId::named(Name::kFiveHour), 12)},
      {"one_week", R"({"unit":6,"number":1,"percentage":"3"})",
       pct(QuotaWindowId::named(Name::kWeekly), 3)},
      {"thirty_days", R"({"unit":1,"number":30,"percentage":3})",
       pct(QuotaWindowId::named(Name::kMonthly), 3)},
      {"ninety_minutes", R"({"unit":5,"number":90,"percentage":3})",
       pct(QuotaWindowId::of_minutes(90), 3)},
      {"unit_without_length", R"({"unit":2,"number":1,"percentage":3})",
       pct(QuotaWindowId::named(Name::kPlan), 3)},
      {"huge_week_count_saturates", R"({"unit":6,"number":4294967295,"percentage":3})",
       pct(QuotaWindowId::of_minutes(4294967295u), 3)},
      {"week_count_that_would_wrap", R"({"unit":6,"number":426089,"percentage":3})",
       pct(QuotaWindowId::of_minutes(4294967295u), 3)},
      {"used_over_total_wins", R"({"usage":200,"currentValue":50,"percentage":90})",
       pct(QuotaWindowId::named(Name::kPlan), 25)},
      {"mcp_count", R"({"type":"TIME_LIMIT","usage":1000,"currentValue":250})",
       Window{QuotaWindowId::named(Name::kMcp), CountKind{250, 1000}, 25, {}}},
      {"mcp_from_remaining", R"({"type":"TIME_LIMIT","usage":1000,"remaining":"400"})",
       Window{QuotaWindowId::named(Name::kMcp), CountKind{600, 1000}, 60, {}}},
      {"mcp_without_total", R"({"type":"TIME_LIMIT","usage":0,"currentValue":1})", std::nullopt},
      {"no_percentage", R"({"unit":3,"number":5})", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The extra element with percentage 1 always yields a plan window. Without it, a dropped
    // element would leave no windows, and the read would fail instead of showing the drop.
    transport_.reply(200, std::string(R"({"success":true,"data":{"level":"LEVEL_PRO","limits":[)") +
                              c.element + R"(,{"percentage":1}]}})");
    const auto s = read(Kind::kZhipu, key("k"));
    ASSERT_TRUE(s.ok()) << s.error().text();
    EXPECT_EQ(s->plan, "Pro");
    // Looks for the window that isn't the extra one, so no case may expect a plan window at
    // exactly 1 percent.
    const auto it = std::find_if(s->windows.begin(), s->windows.end(), [](const Window& w) {
      return !(w.label == QuotaWindowId::named(Name::kPlan) && w.used_percent == 1);
    });
    if (c.want) {
      ASSERT_NE(it, s->windows.end());
      EXPECT_EQ(*it, *c.want);
    } else {
      // Only the extra window is left, which shows that the element under test was dropped.
      EXPECT_EQ(s->windows.size(), 1u);
    }
  }
}

// Each body in the table arrives with status 200, so these errors come from the content of the
// answer and not from HTTP.
TEST_F(ApiKeyReaderTest, GlmEnvelopeErrors) {
  struct Case {
    const char* body;
    QuotaError want;
  };
  // Codes 1001, 1002 and "1004.9" fall in the rejected range, the last one after its fraction is
  // dropped. 70000 doesn't fit a status and becomes 0, as does a missing code. A numeric "msg"
  // still keeps "message" from being used. The last two bodies report success but hold no limits
  // or no usable window, so the error quotes the body, with its members in sorted order.
  const Case cases[] = {
      {R"({"success":false,"code":1001,"msg":"令牌已过期"})",
       QuotaError::rejected("智谱的 API Key 无效或已失效（令牌已过期）")},
      {R"({"success":false,"code":1002,"msg":""})",
       QuotaError::rejected("智谱的 API Key 无效或已失效（未知错误）")},
      {R"({"success":false,"code":500,"message":"boom"})", QuotaError::upstream(500, "boom")},
      {R"({"success":"true","msg":"x"})", QuotaError::upstream(0, "x")},
      {R"({"code":70000,"msg":"big"})", QuotaError::upstream(0, "big")},
      {R"({"success":false,"code":"1004.9","msg":3,"message":"not used"})",
       QuotaError::rejected("智谱的 API Key 无效或已失效（未知错误）")},
      {R"({"success":true,"data":{}})",
       QuotaError::decoding(R"(没有 data.limits：{"data":{},"success":true})")},
      {R"({"success":true,"data":{"limits":[{"unit":3}]}})",
       QuotaError::decoding(
           R"(没有认得的用量窗口：{"data":{"limits":[{"unit":3}]},"success":true})")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    transport_.reply(200, c.body);
    EXPECT_EQ(read(Kind::kZhipu, key("k")).error(), c.want);
  }
  // Here the HTTP status decides before the body is judged, so the provider's "msg" doesn't appear
  // in the error.
  transport_.reply(403, R"({"msg":"x"})");
  EXPECT_EQ(read(Kind::kZhipu, key("k")).error(),
            QuotaError::rejected("智谱的 API Key 无效或已失效"));
}

// Four entries, three windows: an amount written as a string is accepted, a zero balance is kept,
// "abc" is dropped, and a negative balance is kept. The empty currency in the last entry is read
// as CNY.
TEST_F(ApiKeyReaderTest, DeepseekBalances) {
  transport_.reply(
      200, R"({"is_available":true,"balance_infos":[)"
           R"({"currency":"CNY","total_balance":"110.25"},{"currency":"USD","total_balance":0},)"
           R"({"total_balance":"abc"},{"currency":"","total_balance":-1}]})");
  const auto s = read(Kind::kDeepseek, key(" ds-key "));
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(transport_.seen()[0].url, "https://api.deepseek.com/user/balance");
  EXPECT_EQ(transport_.seen()[0].header("Authorization"), "Bearer ds-key");
  const auto money = [](double a, const char* c) {
    return Window{QuotaWindowId::named(Name::kBalance), MoneyKind{a, c}, {}, {}};
  };
  // The order matches the answer, because all balances share one sort key and the sort is stable.
  EXPECT_EQ(s->windows,
            (std::vector<Window>{money(110.25, "CNY"), money(0, "USD"), money(-1, "CNY")}));
  EXPECT_FALSE(s->plan);

  // An empty list is a valid answer with no windows, unlike for the GLM reader, while null in its
  // place is a decoding error.
  transport_.reply(200, R"({"balance_infos":[]})");
  EXPECT_TRUE(read(Kind::kDeepseek, key("k"))->windows.empty());
  transport_.reply(200, R"({"balance_infos":null})");
  EXPECT_EQ(read(Kind::kDeepseek, key("k")).error().text(),
            R"(无法解析返回的数据：没有 balance_infos：{"balance_infos":null})");
  transport_.reply(401, "");
  EXPECT_EQ(read(Kind::kDeepseek, key("k")).error().text(), "DeepSeek 的 API Key 无效或已失效");
}

// Runs through the full read to check what is added after the provider's reader: sorting, removal
// of implausible resets, and the fetch time.
TEST_F(ApiKeyReaderTest, SnapshotIsStampedAndNormalised) {
  // kReaderNow is in milliseconds and the answer in seconds, hence the division. The reset lies
  // 7200 seconds in the past, far beyond the one-minute slack, so the weekly window must lose it
  // but stay in the list.
  transport_.reply(200, R"({"weekly":{"percent":1,"resets_at":)" +
                            std::to_string(testing::kReaderNow / 1000 - 7200) +
                            R"(},"rolling":{"percent":2}})");
  const auto s = read(Kind::kOpencode, key("k"));
  ASSERT_TRUE(s.ok());
  // The weekly window comes first in the answer, yet the shorter one must lead in the result.
  EXPECT_EQ(labels(*s), (std::vector<std::string>{"\"five_hour\"", "\"weekly\""}));
  EXPECT_FALSE(s->windows[1].resets_at);
  EXPECT_EQ(s->fetched_at, testing::kReaderNow);

  clock_.set_wall(0);  // a clock before 1970 reads as 0
  transport_.reply(200, R"({"balance_infos":[]})");
  EXPECT_EQ(read(Kind::kDeepseek, key("k"))->fetched_at, 0);
}

}  // namespace
}  // namespace qm::quota
