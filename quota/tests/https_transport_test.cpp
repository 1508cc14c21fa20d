// The HTTPS client's transport against the loopback HTTPS test server, which holds a certificate of
// its own test CA for every provider host; the hosts are mapped to it by connect-to rules.
#include "qm/quota/https_transport.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <netinet/in.h>

#include "qm/quota/dispatch.h"
#include "qm/quota/quota_http.h"
#include "support/fakes.h"
#include "support/test_https_server.h"

namespace qm::quota {
namespace {

using testing::ServedResponse;
using testing::TempHome;
using testing::TestHttpsServer;

HttpsOptions options_for(const TestHttpsServer& server, std::string ca = "ca.pem") {
  return HttpsOptions{testing::test_cert_dir() + "/" + ca, server.connect_to_rules()};
}

// A loopback port that was bound and closed again, so connecting to it is refused.
std::uint16_t closed_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t length = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &length);
  ::close(fd);
  return ntohs(addr.sin_port);
}

class CurlTransportTest : public ::testing::Test {
 protected:
  Result<QuotaAnswer, QuotaError> get(HttpsOptions options, std::string_view url,
                                      std::span<const HttpHeader> headers = {},
                                      QuotaTimeouts timeouts = {}) {
    HttpsTransportFactory factory(std::move(options));
    auto http = quota_http_new(factory, clock_, timeouts);
    EXPECT_TRUE(http.ok());
    return http->get(url, headers);
  }
  SystemClock clock_;
};

TEST_F(CurlTransportTest, SendsTheHeadersInOrderOverTrustedTls) {
  TestHttpsServer server([](const auto&) { return ServedResponse{200, R"({"ok":true})"}; });
  const HttpHeader headers[] = {http_header("Authorization", "Bearer secret-token"),
                                http_header("anthropic-beta", "oauth-2025-04-20")};
  const auto answer =
      get(options_for(server), "https://api.anthropic.com/api/oauth/usage", headers);
  ASSERT_TRUE(answer.ok()) << answer.error().text();
  EXPECT_EQ(answer->status, 200);
  EXPECT_EQ(answer->body, R"({"ok":true})");
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].target, "/api/oauth/usage");
  EXPECT_EQ(requests[0].header("Host"), "api.anthropic.com");
  EXPECT_EQ(requests[0].header("User-Agent"), "Quivermarsh/0.5.0");
  std::vector<std::pair<std::string, std::string>> ours;
  for (const auto& h : requests[0].headers) {
    if (h.first != "Host" && h.first != "User-Agent")
      ours.push_back(h);
  }
  EXPECT_EQ(ours, (std::vector<std::pair<std::string, std::string>>{
                      {"Accept", "application/json"},
                      {"Authorization", "Bearer secret-token"},
                      {"anthropic-beta", "oauth-2025-04-20"}}));
}

TEST_F(CurlTransportTest, TransportFailuresNameTheInnermostCause) {
  TestHttpsServer server([](const auto&) { return ServedResponse{200, "{}"}; });
  const auto untrusted =
      get(options_for(server, "other-ca.pem"), "https://api.deepseek.com/user/balance");
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().kind(), QuotaError::Kind::kNetwork);
  EXPECT_NE(untrusted.error().message().find("certificate"), std::string::npos)
      << untrusted.error().message();
  EXPECT_TRUE(server.requests().empty());

  HttpsOptions refused{testing::test_cert_dir() + "/ca.pem",
                       {"api.deepseek.com:443:127.0.0.1:" + std::to_string(closed_port())}};
  EXPECT_EQ(get(refused, "https://api.deepseek.com/user/balance").error(),
            QuotaError::network("Connection refused"));

  const auto plain = get(options_for(server), "http://api.deepseek.com/user/balance");
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error().kind(), QuotaError::Kind::kNetwork);
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(CurlTransportTest, RedirectsAreNotFollowed) {
  TestHttpsServer server([](const testing::RecordedRequest& r) {
    if (r.target == "/moved")
      return ServedResponse{200, "{}"};
    return ServedResponse{302, "", {{"Location", "https://api.deepseek.com/moved"}}};
  });
  const auto answer = get(options_for(server), "https://api.deepseek.com/user/balance");
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ(answer->status, 302);
  EXPECT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(quota_response_check(*answer, "x").error().text(), "服务返回错误 302：");
}

TEST_F(CurlTransportTest, SlowAnswerPastTheRequestTimeout) {
  TestHttpsServer server([](const auto&) {
    return ServedResponse{200, "{}", {}, std::chrono::milliseconds(3000)};
  });
  const QuotaTimeouts fast{std::chrono::milliseconds(400), std::chrono::milliseconds(300),
                           std::chrono::milliseconds(300)};
  EXPECT_EQ(get(options_for(server), "https://api.deepseek.com/user/balance", {}, fast).error(),
            QuotaError::network("请求超时"));
}

TEST_F(CurlTransportTest, OversizedAndInvalidBodies) {
  TestHttpsServer server([](const testing::RecordedRequest& r) {
    if (r.target == "/big")
      return ServedResponse{200, std::string(kMaxAnswerBytes + 1, 'x')};
    return ServedResponse{500, "{\"message\":\"bad \xff\xfe byte\"}"};
  });
  const auto big = get(options_for(server), "https://api.deepseek.com/big");
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().kind(), QuotaError::Kind::kNetwork);
  const auto invalid = get(options_for(server), "https://api.deepseek.com/bad");
  ASSERT_TRUE(invalid.ok());
  EXPECT_EQ(quota_response_check(*invalid, "x").error().text(),
            "服务返回错误 500：bad \xEF\xBF\xBD\xEF\xBF\xBD byte");
}

// A whole reading through the real transport: the Claude Code login in a temporary home, a 401
// after which the test rewrites the login file, and a second request with the new token.
TEST_F(CurlTransportTest, ClaudeReadingRetriesWithTheRefreshedLogin) {
  TempHome home;
  const auto write_login = [&](std::string_view token) {
    home.write(".claude/.credentials.json", std::string(R"({"claudeAiOauth":{"accessToken":")") +
                                                std::string(token) +
                                                R"(","subscriptionType":"pro"}})");
  };
  write_login("old-token-0123456789");
  TestHttpsServer server([&](const testing::RecordedRequest& r) {
    if (r.header("Authorization") == "Bearer old-token-0123456789") {
      write_login("new-token-0123456789");
      return ServedResponse{401, R"({"error":{"message":"token old-token-0123456789 expired"}})"};
    }
    return ServedResponse{200,
                          R"({"five_hour":{"utilization":12.5},"seven_day":{"utilization":"40"}})"};
  });
  const MapEnvironment env = home.env();
  HttpsTransportFactory factory(options_for(server));
  const QuotaContext context{env, clock_, factory};
  const auto snapshot =
      quota_fetch_usage(QuotaProviderKind::kClaude, LocalSource::kClaudeCode, context);
  ASSERT_TRUE(snapshot.ok()) << snapshot.error().text();
  EXPECT_EQ(snapshot->plan, "Pro");
  ASSERT_EQ(snapshot->windows.size(), 2u);
  EXPECT_EQ(snapshot->windows[1].used_percent, 40);
  const auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].header("Authorization"), "Bearer new-token-0123456789");
  EXPECT_EQ(requests[1].header("anthropic-beta"), "oauth-2025-04-20");
}

TEST_F(CurlTransportTest, NoTokenInAnyErrorText) {
  const std::string key = "sk-live-abcdefghijklmnopqrstuvwxyz012345";
  TestHttpsServer server([&](const testing::RecordedRequest& r) {
    if (r.target == "/user/balance") {
      return ServedResponse{
          500, R"({"error":{"message":"key )" + key + R"( is bad","key":")" + key + "\"}}"};
    }
    return ServedResponse{200, R"({"success":false,"code":7,"msg":"bad key )" + key + "\"}"};
  });
  TempHome home;
  const MapEnvironment env = home.env();
  HttpsTransportFactory factory(options_for(server));
  const QuotaContext context{env, clock_, factory};
  const QuotaCredential credential = ApiKeyCredential{SecretString(key), {}, {}};
  for (const auto kind : {QuotaProviderKind::kDeepseek, QuotaProviderKind::kZhipu}) {
    const auto r = quota_fetch_usage(kind, credential, context);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().text().find(key), std::string::npos) << r.error().text();
    EXPECT_NE(r.error().text().find("<redacted>"), std::string::npos) << r.error().text();
  }
}

}  // namespace
}  // namespace qm::quota
