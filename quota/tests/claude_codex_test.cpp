// The Claude Code and Codex readers against scripted answers, with logins in a temporary home.
#include <gtest/gtest.h>

#include "reader_test_support.h"

namespace qm::quota {
namespace {

using testing::jwt_with_payload;
using testing::ReaderTest;
using Kind = QuotaProviderKind;

// Each test starts with a valid login on disk, since SetUp writes one. Answers are queued on
// transport_ before read_claude() runs, and the requests that went out are then read back from
// transport_.seen(), which grows over the whole test.
class ClaudeTest : public ReaderTest {
 protected:
  void SetUp() override { login("cl-token"); }
  // Rewrites the whole file, so a call in the middle of a test replaces the token. The token is
  // spliced into the JSON unescaped and so must not hold quotes or backslashes. No expiry is
  // written, which keeps expiry out of these tests.
  void login(std::string_view token) {
    home_.write(".claude/.credentials.json", std::string(R"({"claudeAiOauth":{"accessToken":")") +
                                                 std::string(token) +
                                                 R"(","subscriptionType":"max"}})");
  }
  Result<Snapshot, QuotaError> read_claude() {
    return read(Kind::kClaude, LocalSource::kClaudeCode);
  }
};

TEST_F(ClaudeTest, SendsTheUsageRequestWithTheLogin) {
  transport_.reply(200, R"({"five_hour":{"utilization":10}})");
  const auto s = read_claude();
  ASSERT_TRUE(s.ok()) << s.error().text();
  const auto& seen = transport_.seen().at(0);
  EXPECT_EQ(seen.url, "https://api.anthropic.com/api/oauth/usage");
  // The whole list is compared, so an extra, missing or reordered header fails the test.
  EXPECT_EQ(seen.headers, (std::vector<std::pair<std::string, std::string>>{
                              {"Accept", "application/json"},
                              {"Authorization", "Bearer cl-token"},
                              {"anthropic-beta", "oauth-2025-04-20"}}));
  EXPECT_EQ(s->plan, "Max");
  EXPECT_EQ(s->fetched_at, testing::kReaderNow);
}

TEST_F(ClaudeTest, WindowsFromTheAnswer) {
  // kReaderNow is in milliseconds while a numeric resets_at is in seconds, hence the division here
  // and the multiplication by 1000 in the check below.
  const std::int64_t in_an_hour_s = testing::kReaderNow / 1000 + 3600;
  transport_.reply(
      200, R"({"five_hour":{"utilization":"37.5","resets_at":)" + std::to_string(in_an_hour_s) +
               R"(},"seven_day":{"utilization":104,"resets_at":"2027-01-16T09:00:00Z"},)"
               R"("seven_day_opus":null,"extra_usage":{"used_cents":1250,"limit_cents":5000}})");
  const auto s = read_claude();
  ASSERT_TRUE(s.ok()) << s.error().text();
  // The null seven_day_opus yields no window and no error.
  EXPECT_EQ(labels(*s), (std::vector<std::string>{"\"five_hour\"", "\"weekly\"", "\"extra\""}));
  EXPECT_EQ(s->windows[0].used_percent, 37.5);
  EXPECT_EQ(s->windows[0].resets_at, in_an_hour_s * 1000);
  // The answer says 104; percentages are capped at 100.
  EXPECT_EQ(s->windows[1].used_percent, 100);
  EXPECT_EQ(s->windows[1].resets_at, 1800090000000);  // 2027-01-16T09:00:00Z, within a week
  // Cents become dollars: 1250 / 100 = 12.5. The percentage below is 1250 of 5000, which is 25.
  EXPECT_EQ(s->windows[2].kind, (WindowKind{MoneyKind{12.5, "USD"}}));
  EXPECT_EQ(s->windows[2].used_percent, 25);
}

TEST_F(ClaudeTest, UnusableMembers) {
  // A window without utilization is dropped even if it has a reset time, and a negative
  // utilization becomes 0. A limit of 0 allows no ratio, so the extra window stays but carries no
  // percentage.
  transport_.reply(
      200,
      R"({"five_hour":{"resets_at":1},"seven_day":{"utilization":-2},)"
      R"("seven_day_opus":{"utilization":5},"extra_usage":{"used_cents":1250,"limit_cents":0}})");
  const auto s = read_claude();
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(labels(*s), (std::vector<std::string>{"\"weekly\"", "\"opus\"", "\"extra\""}));
  EXPECT_EQ(s->windows[0].used_percent, 0);
  EXPECT_FALSE(s->windows[2].used_percent);

  // Zero use gives no extra window despite the limit of 100, so nothing is recognised and the read
  // fails. The error quotes the parsed body written out again, which is why limit_cents comes
  // before used_cents here.
  transport_.reply(200, R"({"extra_usage":{"used_cents":0,"limit_cents":100}})");
  EXPECT_EQ(
      read_claude().error().text(),
      R"(无法解析返回的数据：没有认得的用量窗口：{"extra_usage":{"limit_cents":100,"used_cents":0}})");
}

TEST_F(ClaudeTest, RetriesOnceAfter401WithAChangedToken) {
  // The callback replaces the login file as the 401 is served. The reader then loads the login
  // again, finds a different token and sends a second request with it.
  transport_.reply(401, "").then([&](const auto&) { login("fresh-token"); });
  transport_.reply(200, R"({"five_hour":{"utilization":1}})");
  ASSERT_TRUE(read_claude().ok());
  ASSERT_EQ(transport_.seen().size(), 2u);
  EXPECT_EQ(transport_.seen()[1].header("Authorization"), "Bearer fresh-token");
}

TEST_F(ClaudeTest, RejectedLogins) {
  // The file still holds the token that was refused, so repeating the request would be pointless
  // and one request is all that goes out.
  transport_.reply(401, R"({"error":{"message":"expired"}})");
  EXPECT_EQ(read_claude().error(),
            QuotaError::rejected("Claude Code 的登录已失效，请运行 claude 重新登录"));
  EXPECT_EQ(transport_.seen().size(), 1u);

  // The request counts are cumulative: one request so far, then cl-token and fresh-token are both
  // refused, which makes three.
  transport_.reply(401, "").then([&](const auto&) { login("fresh-token"); }).reply(401, "");
  EXPECT_EQ(read_claude().error().kind(), QuotaError::Kind::kRejected);
  EXPECT_EQ(transport_.seen().size(), 3u);  // no third attempt

  transport_.reply(403, "");
  EXPECT_EQ(read_claude().error().kind(), QuotaError::Kind::kRejected);
  EXPECT_EQ(transport_.seen().size(), 4u);

  // With the login gone by the time it is read again, the user sees the message for a missing
  // login instead of the one for a refused login.
  transport_.reply(401, "").then(
      [&](const auto&) { std::filesystem::remove(home_.path() / ".claude/.credentials.json"); });
  EXPECT_EQ(read_claude().error().text(),
            "本机没有找到 Claude Code 的登录，先运行 claude 登录订阅账号");
}

TEST_F(ClaudeTest, OtherStatusesAndBodies) {
  // For an error status, the message inside the body's error object is appended to the status
  // number.
  transport_.reply(500, R"({"error":{"message":"overloaded"}})");
  EXPECT_EQ(read_claude().error().text(), "服务返回错误 500：overloaded");
  transport_.reply(200, "<html>");
  EXPECT_EQ(read_claude().error().text(), "无法解析返回的数据：不是 JSON：<html>");
  transport_.fail_with({true, ""});
  EXPECT_EQ(read_claude().error().text(), "连不上服务：请求超时");
}

// Unlike the Claude fixture, this one writes no login in advance, so a test calls login() itself.
// The test for login problems relies on the home folder starting out empty.
class CodexTest : public ReaderTest {
 protected:
  // The extra text is raw JSON placed right after the access token, so it must begin with a comma
  // or be empty. token_ is read at the time of the call; change it before calling login(), not
  // after.
  void login(std::string_view extra = R"(,"account_id":"acct-9")") {
    home_.write(".codex/auth.json",
                R"({"tokens":{"access_token":")" + token_ + "\"" + std::string(extra) + "}}");
  }
  Result<Snapshot, QuotaError> read_codex() { return read(Kind::kCodex, LocalSource::kCodex); }
  // The exp claim is in seconds and lies after kReaderNow, so the token counts as current.
  std::string token_ = jwt_with_payload(R"({"exp":1900000000})");
};

TEST_F(CodexTest, RequestCarriesTheAccountIdOnlyWhenKnown) {
  login();
  // The balance may be text or a number. It becomes a dollar amount in a window that has neither a
  // percentage nor a reset time.
  transport_.reply(200, R"({"credits":{"has_credits":true,"balance":"12.5"}})");
  const auto s = read_codex();
  ASSERT_TRUE(s.ok()) << s.error().text();
  EXPECT_EQ(transport_.seen()[0].url, "https://chatgpt.com/backend-api/wham/usage");
  EXPECT_EQ(transport_.seen()[0].header("Authorization"), "Bearer " + token_);
  EXPECT_EQ(transport_.seen()[0].header("ChatGPT-Account-Id"), "acct-9");
  EXPECT_EQ(
      s->windows,
      (std::vector<Window>{Window{
          QuotaWindowId::named(QuotaWindowId::Name::kCredits), MoneyKind{12.5, "USD"}, {}, {}}}));
  // Without an account id in the file the header is left out altogether, not sent empty. A balance
  // of 0 is still a valid answer as long as has_credits is true.
  login("");
  transport_.reply(200, R"({"credits":{"has_credits":true,"balance":0}})");
  ASSERT_TRUE(read_codex().ok());
  EXPECT_FALSE(transport_.seen()[1].has_header("ChatGPT-Account-Id"));
}

TEST_F(CodexTest, WindowLabelsFromTheirLength) {
  login();
  struct Case {
    const char* seconds;
    const char* label;
  };
  // The seconds are pasted in as raw JSON, so the last case is a string and not a number. Known
  // lengths get a name and others become minutes, rounded: 90 s is 1.5 minutes and gives 2. Below
  // a minute there is no rounding up: 59 s falls back to the plan label, as does an unreadable
  // length.
  const Case cases[] = {{"18000", "\"five_hour\""},    {"604800", "\"weekly\""},
                        {"86400", "\"daily\""},        {"2592000", "\"monthly\""},
                        {"3600", R"({"minutes":60})"}, {"59", "\"plan\""},
                        {"90", R"({"minutes":2})"},    {"\"x\"", "\"plan\""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    transport_.reply(
        200, std::string(
                 R"({"rate_limit":{"primary_window":{"used_percent":5,"limit_window_seconds":)") +
                 c.seconds + "}}}");
    const auto s = read_codex();
    ASSERT_TRUE(s.ok());
    EXPECT_EQ(labels(*s), std::vector<std::string>{c.label});
  }
}

TEST_F(CodexTest, ResetTimesCreditsAndPlan) {
  login();
  transport_.reply(
      200, R"({"rate_limit":{"primary_window":{"limit_window_seconds":18000,"reset_at":0},)"
           R"("secondary_window":{"used_percent":"140","limit_window_seconds":604800,)"
           R"("reset_at":0,"reset_after_seconds":120}},)"
           R"("credits":{"has_credits":true,"unlimited":true,"balance":3},"plan_type":"plus"})");
  const auto s = read_codex();
  ASSERT_TRUE(s.ok());
  ASSERT_EQ(s->windows.size(), 1u);  // primary has no used_percent; credits are unlimited
  EXPECT_EQ(s->windows[0].used_percent, 100);
  // A reset_at of 0 does not count as a time, so reset_after_seconds is used: 120 s is 120000 ms
  // after now.
  EXPECT_EQ(s->windows[0].resets_at, testing::kReaderNow + 120000);
  EXPECT_EQ(s->plan, "Plus");

  // A window without a length gets the plan label, and an unreadable reset time costs the window
  // just that field. Credits without has_credits give no window, and an empty plan_type gives no
  // plan.
  transport_.reply(200, R"({"rate_limit":{"primary_window":{"used_percent":1,"reset_at":"soon"}},)"
                        R"("credits":{"balance":3},"plan_type":""})");
  const auto t = read_codex();
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(labels(*t), std::vector<std::string>{"\"plan\""});
  EXPECT_FALSE(t->windows[0].resets_at);
  EXPECT_FALSE(t->plan);

  transport_.reply(200, R"({"rate_limit":5})");
  EXPECT_EQ(read_codex().error().kind(), QuotaError::Kind::kDecoding);
  transport_.reply(403, "");
  EXPECT_EQ(read_codex().error().text(), "Codex CLI 的登录已失效，请运行 codex 重新登录");
}

TEST_F(CodexTest, LoginProblemsSendNothing) {
  EXPECT_EQ(read_codex().error().text(),
            "本机没有找到 Codex 的登录，先运行 codex 用 ChatGPT 账号登录");
  // A file that holds just an API key is reported with the same kind as no file at all.
  home_.write(".codex/auth.json", R"({"OPENAI_API_KEY":"sk-1"})");
  EXPECT_EQ(read_codex().error().kind(), QuotaError::Kind::kMissing);
  // This exp is before kReaderNow, so the login is refused locally.
  token_ = jwt_with_payload(R"({"exp":1700000000})");
  login();
  EXPECT_EQ(read_codex().error().kind(), QuotaError::Kind::kExpired);
  token_ = "t\r\nX-Injected: 1";
  // The raw string keeps the backslash escapes, and parsing the JSON turns them into a real line
  // break. Such a token cannot go into a header value, so the read ends with a network error
  // before anything is sent.
  home_.write(".codex/auth.json", R"({"tokens":{"access_token":"t\r\nX-Injected: 1"}})");
  EXPECT_EQ(read_codex().error().kind(), QuotaError::Kind::kNetwork);
  EXPECT_TRUE(transport_.seen().empty());
}

}  // namespace
}  // namespace qm::quota
