// The HTTP context over a scripted transport: budget, per-request cap, header checks and the
// status check with its messages.
#include "qm/quota/quota_http.h"

#include <gtest/gtest.h>

#include "support/fakes.h"

namespace qm::quota {
namespace {

using testing::FakeClock;
using testing::ScriptedTransport;

class QuotaHttpTest : public ::testing::Test {
 protected:
  // The time budget starts running when the context is made, so tests call this first and move the
  // clock afterwards.
  QuotaHttp make() {
    auto http = quota_http_new(transport_, clock_);
    EXPECT_TRUE(http.ok());
    return std::move(http).value();
  }
  FakeClock clock_;
  ScriptedTransport transport_;
};

TEST_F(QuotaHttpTest, SendsAcceptFirstAndTheAgentAndTimeouts) {
  transport_.reply(200, "{}");
  QuotaHttp http = make();
  const HttpHeader headers[] = {http_header("Authorization", "Bearer t"), http_header("X-B", "2")};
  ASSERT_TRUE(http.get("https://h/p", headers).ok());
  const auto& seen = transport_.seen().at(0);
  EXPECT_EQ(seen.url, "https://h/p");
  // Accept goes ahead of the caller's headers, which keep the order they were given in.
  EXPECT_EQ(seen.headers,
            (std::vector<std::pair<std::string, std::string>>{
                {"Accept", "application/json"}, {"Authorization", "Bearer t"}, {"X-B", "2"}}));
  EXPECT_EQ(seen.user_agent, "Quivermarsh/0.5.0");
  EXPECT_EQ(seen.connect_timeout, std::chrono::seconds(10));
  EXPECT_EQ(seen.timeout, std::chrono::seconds(20));
}

TEST_F(QuotaHttpTest, RequestTimeoutIsTheRemainingBudgetAtMostTwentySeconds) {
  transport_.reply(200, "{}").reply(200, "{}");
  QuotaHttp http = make();
  // The budget is 30 seconds. After 5 seconds 25 are left, which the per-request cap cuts to 20;
  // after 20 more only 5 are left, and the second request gets just those.
  clock_.advance(std::chrono::seconds(5));
  ASSERT_TRUE(http.get("https://h/a", {}).ok());
  clock_.advance(std::chrono::seconds(20));
  ASSERT_TRUE(http.get("https://h/b", {}).ok());
  EXPECT_EQ(transport_.seen().at(0).timeout, std::chrono::seconds(20));  // 25 s left
  EXPECT_EQ(transport_.seen().at(1).timeout, std::chrono::seconds(5));
}

TEST_F(QuotaHttpTest, SpentBudgetSendsNothing) {
  QuotaHttp http = make();
  clock_.advance(std::chrono::seconds(31));
  const auto r = http.get("https://h/a", {});
  ASSERT_FALSE(r.ok());
  // A spent budget reads the same to the user as a timeout reported by the transport.
  EXPECT_EQ(r.error().text(), "连不上服务：请求超时");
  EXPECT_TRUE(transport_.seen().empty());
}

TEST_F(QuotaHttpTest, ControlCharactersInHeaderValuesAreRefusedBeforeSending) {
  QuotaHttp http = make();
  // The third value is built with an explicit length, because a plain literal would end at its
  // zero byte and the test would send a harmless "a".
  const std::string values[] = {"Bearer a\r\nX-Evil: 1", "Bearer a\nb", std::string("a\0b", 3),
                                "a\x7f"};
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    const HttpHeader headers[] = {http_header("Authorization", value)};
    const auto r = http.get("https://h/a", headers);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().kind(), QuotaError::Kind::kNetwork);
    // The message must not quote the refused value, since an Authorization header carries the
    // user's key.
    EXPECT_EQ(r.error().text().find("Bearer"), std::string::npos);
  }
  EXPECT_TRUE(transport_.seen().empty());
  transport_.reply(200, "{}");
  // Tab is the control character that stays allowed in a header value, so this request does go
  // out.
  const HttpHeader tab[] = {http_header("X", "a\tb")};
  EXPECT_TRUE(http.get("https://h/a", tab).ok());
}

TEST_F(QuotaHttpTest, TransportFailuresBecomeNetworkErrors) {
  // The first member marks a timeout. When it is set the transport's own text is dropped for a
  // fixed wording; otherwise that text is appended to the common prefix.
  transport_.fail_with({true, "ignored"}).fail_with({false, "Connection refused"});
  QuotaHttp http = make();
  EXPECT_EQ(http.get("https://h/a", {}).error().text(), "连不上服务：请求超时");
  EXPECT_EQ(http.get("https://h/a", {}).error().text(), "连不上服务：Connection refused");
}

TEST_F(QuotaHttpTest, BodiesAreDecodedLossily) {
  transport_.reply(500, "oops\xff");
  QuotaHttp http = make();
  const auto answer = http.get("https://h/a", {});
  // A status of 500 is still a successful get: the context reports only failures to obtain an
  // answer, and judging the status is left to quota_response_check.
  ASSERT_TRUE(answer.ok());
  // The stray byte 0xFF becomes U+FFFD, which is EF BF BD in UTF-8, so the body is valid text for
  // the JSON and message code that follows.
  EXPECT_EQ(answer->body, "oops\xEF\xBF\xBD");
}

TEST(ResponseCheck, StatusesAndMessages) {
  // An empty want_text marks a case that must succeed; the other cases compare the full message.
  struct Case {
    const char* name;
    std::uint16_t status;
    std::string body;
    std::string want_text;
  };
  // The rows fix where an error message is taken from: error.message wins over message, msg wins
  // over a plain text error, and a body with none of the known members is quoted whole. A success
  // status with a body that is not JSON fails too, which includes an empty 204. Key-like text is
  // redacted before it reaches the message.
  const Case cases[] = {
      {"ok_json", 200, R"({"a":1})", ""},
      {"ok_not_json", 200, "not json", "无法解析返回的数据：不是 JSON：not json"},
      {"no_content", 204, "", "无法解析返回的数据：不是 JSON："},
      {"unauthorized", 401, R"({"message":"x"})", "拒绝"},
      {"forbidden_with_message", 403, R"({"error":{"message":"nope"}})", "拒绝"},
      {"pointer_first", 404, R"({"error":{"message":"first"},"message":"second"})",
       "服务返回错误 404：first"},
      {"msg_when_error_is_text", 400, R"({"error":"str","msg":"m"})", "服务返回错误 400：m"},
      {"error_string", 400, R"({"error":"just text"})", "服务返回错误 400：just text"},
      {"detail", 422, R"({"detail":"d","code":1})", "服务返回错误 422：d"},
      {"error_description", 400, R"({"error":{"x":1},"error_description":"ed"})",
       "服务返回错误 400：ed"},
      {"no_message_member", 500, R"({"code":5})", R"(服务返回错误 500：{"code":5})"},
      {"not_json", 502, "<html>Bad gateway</html>", "服务返回错误 502：<html>Bad gateway</html>"},
      {"message_redacted", 500, R"({"message":"bad key sk-abcdefghijklmnopqrstuvwxyz0123456789"})",
       "服务返回错误 500：bad key <redacted>"},
      {"redirect", 302, "", "服务返回错误 302："},
      {"busy", 503, R"({"message":"busy"})", "服务返回错误 503：busy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The last argument is the caller's wording for 401 and 403, and it replaces whatever the body
    // says.
    const auto r = quota_response_check({c.status, c.body}, "拒绝");
    if (c.want_text.empty()) {
      ASSERT_TRUE(r.ok());
      EXPECT_EQ(*r, nlohmann::json::parse(c.body));
    } else {
      ASSERT_FALSE(r.ok());
      EXPECT_EQ(r.error().text(), c.want_text);
    }
  }
  EXPECT_EQ(quota_response_check({403, "{}"}, "拒绝").error().kind(), QuotaError::Kind::kRejected);
}

TEST(QuotaErrorText, KindsAndDecodingError) {
  // The offending JSON is appended to the reason, so an empty array shows up as [] at the end.
  EXPECT_EQ(quota_decoding_error("没有 balance_infos", nlohmann::json::array()).text(),
            "无法解析返回的数据：没有 balance_infos：[]");
  // Missing and expired errors show their text unchanged, while an upstream error puts the status
  // in front of it.
  EXPECT_EQ(QuotaError::missing("m").text(), "m");
  EXPECT_EQ(QuotaError::expired("e").text(), "e");
  EXPECT_EQ(QuotaError::upstream(429, "slow").text(), "服务返回错误 429：slow");
  EXPECT_EQ(quota_error_kind_name(QuotaError::Kind::kAuthorization), "authorization");
  EXPECT_EQ(QuotaError::upstream(500, "a").kind(), QuotaError::Kind::kUpstream);
}

TEST(QuotaHttpNew, TransportThatCannotBeBuiltIsANetworkError) {
  // The factory fails before any request exists, so the failure has to come out of quota_http_new
  // itself, worded like a failed connection.
  class Broken final : public HttpTransportFactory {
   public:
    Result<std::unique_ptr<HttpTransport>, TransportFailure> create() override {
      return fail(TransportFailure{false, "no handle"});
    }
  } broken;
  FakeClock clock;
  const auto http = quota_http_new(broken, clock);
  ASSERT_FALSE(http.ok());
  EXPECT_EQ(http.error().text(), "连不上服务：no handle");
}

}  // namespace
}  // namespace qm::quota
