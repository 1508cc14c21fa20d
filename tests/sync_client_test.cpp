// The account-server client against the test server: URL rules, answer classification, the
// form of requests, header and redirect rules, limits and time-outs.
#include <gtest/gtest.h>

#include "account_server.h"
#include "qm/core/sync/server_url.h"
#include "qm/core/sync/sync_client.h"

namespace qm::core::sync {
namespace {

using namespace std::chrono_literals;
using test::AccountServer;
using test::ScriptedAnswer;

// The default reason phrase is one no real status has, so a text that repeated it would stand out
// in a comparison.
ScriptedAnswer answer(int status, std::string body, std::string reason = "Whatever") {
  ScriptedAnswer a;
  a.status = status;
  a.reason = std::move(reason);
  a.body = std::move(body);
  return a;
}

// Stands in for a record reader: any object is a record, anything else fails like a reader.
Result<std::vector<char>, JsonReadError> read_object(std::string_view body) {
  // The length is tested first because front() and back() are undefined on an empty body.
  if (body.size() >= 2 && body.front() == '{' && body.back() == '}')
    return std::vector<char>(body.begin(), body.end());
  // AnswersWithRecord expects this very text after a 204, which is how it sees that the reader was
  // asked and its error passed on.
  return fail(JsonReadError("invalid type: null, expected struct Thing"));
}

SyncClient client_for(const std::string& url, SyncClientOptions options = {}) {
  auto client = SyncClient::make(url, options);
  // A function that returns a value cannot use ASSERT, so a failed make is only recorded here and
  // value() is still called after it.
  EXPECT_TRUE(client.ok());
  return std::move(client).value();
}

TEST(ServerUrl, Normalisation) {
  const std::pair<const char*, const char*> cases[] = {
      {"  http://h.example//  ", "http://h.example"},
      {"h.example", "https://h.example"},
      {"HTTPS://h.example", "https://HTTPS://h.example"},
      {"", "https://"},
      {" \u3000 ", "https://"},
      {"https://h.example/sync/", "https://h.example/sync"},
  };
  for (const auto& [in, out] : cases) {
    SCOPED_TRACE(in);
    EXPECT_EQ(normalise_server_url(in), out);
  }
  // https turns into wss and http into ws, while another scheme is kept as it is. The events path
  // is appended after the server's own path, so "/sync" stays.
  EXPECT_EQ(events_url("https://h.example/sync"), "wss://h.example/sync/v1/events");
  EXPECT_EQ(events_url("http://h.example"), "ws://h.example/v1/events");
  EXPECT_EQ(events_url("ftp://h"), "ftp://h/v1/events");
}

TEST(RequestChecks, IdentifiersAndHeaderValues) {
  EXPECT_TRUE(is_path_identifier("0193a1b2-c3d4-7e5f-8a9b-0c1d2e3f4a5b"));
  EXPECT_TRUE(is_path_identifier(std::string(128, 'a')));
  // An identifier is placed in a request path, so characters that would start a new segment, a
  // query or a fragment are refused, as is the percent sign that could encode them. The length
  // limit is inclusive: 128 characters pass and 129 do not.
  for (const char* bad : {"", "x/../../admin/users/1", "a?b", "a#b", "a b", "a%2F", "é"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(is_path_identifier(bad));
  }
  EXPECT_FALSE(is_path_identifier(std::string(129, 'a')));
  // A tab is the one control character shown to pass; line breaks and DEL are refused.
  EXPECT_TRUE(net::is_header_value("Bearer abc\tdef"));
  EXPECT_FALSE(net::is_header_value("abc\r\nX-Evil: 1"));
  EXPECT_FALSE(net::is_header_value("abc\x7f"));
}

TEST(SyncClient, AnswersWithoutRecord) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    bool ok;
  };
  // send_unit wants no record. With 204 the body is ignored even if it holds an object, but a 200
  // has to carry JSON null, with blanks allowed around it. An empty body or an object counts as
  // malformed.
  const Case cases[] = {
      {"204 with a body", 204, "{\"x\":1}", true},
      {"200 with null and blanks", 200, " null\n", true},
      {"200 with an empty body", 200, "", false},
      {"200 with an object", 200, "{}", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own server, so an answer left unused cannot reach the next one.
    AccountServer server;
    server.script(answer(c.status, c.body));
    auto r =
        client_for(server.base_url()).request(HttpMethod::kDelete, "/v1/devices/a").send_unit();
    ASSERT_EQ(r.ok(), c.ok);
    if (!c.ok) {
      EXPECT_EQ(r.error(), SyncError::network("响应格式不正确：error decoding response body"));
    }
  }
}

TEST(SyncClient, AnswersWithRecord) {
  AccountServer server;
  const SyncClient client = client_for(server.base_url());
  // A scripted answer serves one request by default, so each part of this test scripts its own
  // just before asking.
  server.script(answer(200, "{\"a\":1}"));
  auto ok = client.request(HttpMethod::kGet, "/v1/account").send_json(&read_object);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(std::string(ok->begin(), ok->end()), "{\"a\":1}");

  server.script(answer(204, ""));
  auto no_content = client.request(HttpMethod::kGet, "/v1/account").send_json(&read_object);
  ASSERT_FALSE(no_content.ok());
  // The reader's own text, not the malformed-answer text.
  EXPECT_EQ(no_content.error(), SyncError::network("invalid type: null, expected struct Thing"));

  // With a 200 the reader's reason is replaced by the general malformed-answer text, unlike the
  // 204 above. message() also puts the "cannot reach the server" words in front, which the network
  // error's own text lacks.
  server.script(answer(200, "[1]"));
  auto malformed = client.request(HttpMethod::kGet, "/v1/account").send_json(&read_object);
  ASSERT_FALSE(malformed.ok());
  EXPECT_EQ(malformed.error().message(),
            "连不上服务器：响应格式不正确：error decoding response body");
}

TEST(SyncClient, ErrorAnswers) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    SyncError want;
  };
  // The server's code and text are used only if the body is a record with one code and one
  // message; extra members are ignored. Otherwise the code is "http" and the text is built from
  // the status: 502 gives "502 Bad Gateway", and 599, which has no standard phrase, gives
  // "<unknown status code>".
  const Case cases[] = {
      {"error record with an extra member", 401,
       R"({"code":"unauthorized","message":"登录已失效","extra":[1,{"a":null}]})",
       SyncError::server(401, "unauthorized", "登录已失效")},
      {"HTML page", 502, "<html>bad gateway</html>",
       SyncError::server(502, "http", "服务器返回 502 Bad Gateway")},
      {"code without message", 409, R"({"code":"conflict"})",
       SyncError::server(409, "http", "服务器返回 409 Conflict")},
      {"message given twice", 400, R"({"code":"x","message":"a","message":"b"})",
       SyncError::server(400, "http", "服务器返回 400 Bad Request")},
      {"status without a reason phrase", 599, "oops",
       SyncError::server(599, "http", "服务器返回 599 <unknown status code>")},
      {"unfollowed redirect status", 304, "",
       SyncError::server(304, "http", "服务器返回 304 Not Modified")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountServer server;
    // This reason phrase appears in none of the wanted errors, which proves that the phrase sent
    // by the server is not used.
    server.script(answer(c.status, c.body, "Server Says Something Else"));
    auto r = client_for(server.base_url()).request(HttpMethod::kGet, "/v1/devices").send_unit();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.want);
  }
  // A server error shows its text bare; the prefix belongs to network errors.
  EXPECT_EQ(SyncError::server(401, "unauthorized", "登录已失效").message(), "登录已失效");
}

TEST(SyncClient, ConnectionRefusedIsTheSystemsText) {
  std::string url;
  {
    // The server lives only for this block. Its port was just in use and is closed again, so
    // connecting to it is refused at once.
    AccountServer gone;
    url = gone.base_url();
  }
  auto r = client_for(url).request(HttpMethod::kGet, "/v1/devices").send_unit();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), SyncError::network("Connection refused"));
  EXPECT_EQ(r.error().message(), "连不上服务器：Connection refused");
}

TEST(SyncClient, BlankUrlFailsAtTheFirstRequest) {
  // make accepts a blank address and normalises it to the bare scheme; the failure waits for the
  // first request and is a network error.
  auto client = SyncClient::make("   ");
  ASSERT_TRUE(client.ok());
  EXPECT_EQ(client->base_url(), "https://");
  auto r = client->request(HttpMethod::kGet, "/v1/devices").send_unit();
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind(), SyncError::Kind::kNetwork);
}

TEST(SyncClient, RequestForm) {
  AccountServer server;
  const SyncClient anonymous = client_for(server.base_url());
  // The count makes the same answer serve both requests below.
  server.script(answer(204, ""), 2);
  ASSERT_TRUE(anonymous.request(HttpMethod::kPost, "/v1/auth/prelogin")
                  .json_body(std::string(R"({"email":"a@b"})"))
                  .send_unit()
                  .ok());
  ASSERT_TRUE(
      anonymous.with_token("tok-1").request(HttpMethod::kGet, "/v1/devices").send_unit().ok());
  const auto log = server.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].header("Authorization"));
  EXPECT_EQ(log[0].header("content-type"), "application/json");
  EXPECT_EQ(log[0].body_text(), R"({"email":"a@b"})");
  EXPECT_EQ(log[1].header("Authorization"), "Bearer tok-1");
  for (const auto& r : log) {
    EXPECT_EQ(r.header("User-Agent"), "Quivermarsh/0.5.0");
    // libcurl adds an Accept header on its own, and an Expect header to some larger bodies, so
    // their absence here depends on the client suppressing them.
    EXPECT_FALSE(r.header("Accept"));
    EXPECT_FALSE(r.header("Expect"));
  }
}

TEST(SyncClient, HeaderValuesWithLineBreaksAreNeverSent) {
  AccountServer server;
  const SyncClient client = client_for(server.base_url());
  auto bad_token =
      client.with_token("tok\r\nX-Admin: 1").request(HttpMethod::kGet, "/v1/devices").send_unit();
  ASSERT_FALSE(bad_token.ok());
  EXPECT_EQ(bad_token.error(), SyncError::network("请求头的值不合法"));
  auto bad_header =
      client.request(HttpMethod::kPut, "/v1/blobs/b").header("x-qm-file-item", "a\nb").send_unit();
  EXPECT_FALSE(bad_header.ok());
  // Both refusals happen before sending: a line break in a token or a header value would otherwise
  // let the value add headers of its own.
  EXPECT_TRUE(server.requests().empty());
}

TEST(SyncClient, RedirectsStayOnTheSameServer) {
  AccountServer server;
  AccountServer elsewhere;
  const SyncClient client = client_for(server.base_url()).with_token("tok");

  // A 307 keeps the method and the body, so the JSON must arrive again at the new target.
  ScriptedAnswer same = answer(307, "", "Temporary Redirect");
  same.headers = {{"Location", "/v1/other"}};
  server.script(same);
  server.script(answer(204, ""));
  ASSERT_TRUE(client.request(HttpMethod::kPost, "/v1/first")
                  .json_body(std::string("{\"a\":1}"))
                  .send_unit()
                  .ok());
  const auto log = server.requests();
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[1].target, "/v1/other");
  EXPECT_EQ(log[1].body_text(), "{\"a\":1}");

  // A 308 would also repeat the body, here one holding a key. Because the target is another
  // server, the client stops with a network error and `elsewhere` sees no request.
  ScriptedAnswer away = answer(308, "", "Permanent Redirect");
  away.headers = {{"Location", elsewhere.base_url() + "/v1/steal"}};
  server.script(away);
  auto refused = client.request(HttpMethod::kPost, "/v1/auth/login")
                     .json_body(std::string("{\"auth_key\":\"c2VjcmV0\"}"))
                     .send_unit();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().kind(), SyncError::Kind::kNetwork);
  EXPECT_TRUE(elsewhere.requests().empty());

  ScriptedAnswer loop = answer(302, "", "Found");
  loop.headers = {{"Location", "/v1/loop"}};
  // Eleven answers cover the first request and ten redirects after it.
  server.script(loop, 11);
  auto too_many = client.request(HttpMethod::kGet, "/v1/loop").send_unit();
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error(), SyncError::network("too many redirects"));
}

TEST(SyncClient, LimitsAndTimeOuts) {
  // Answers that come in time get the whole minute, so a loaded machine cannot turn them into
  // time-outs; the slow ones wait four seconds against a one-second limit, which leaves libcurl
  // (it looks at the deadline about once a second) several looks.
  SyncClientOptions patient;
  patient.max_record_bytes = 64;
  SyncClientOptions hasty = patient;
  hasty.request_timeout = 1s;
  const auto malformed = SyncError::network("响应格式不正确：error decoding response body");
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    SyncClientOptions options;
    SyncError want;
  };
  // 6 bytes of opening, 100 of x and 2 of closing make 108, well over the limit of 64.
  ScriptedAnswer large = answer(200, "{\"a\":\"" + std::string(100, 'x') + "\"}");
  ScriptedAnswer slow_head = answer(200, "{}");
  slow_head.delay = 4s;
  // Here the head arrives at once and only the body is late. Once a head is in, running out of
  // time is reported as a malformed answer and not as a time-out.
  ScriptedAnswer slow_body = answer(200, "{}");
  slow_body.body_delay = 4s;
  ScriptedAnswer cut = answer(200, "{\"a\":");
  cut.cut_body = true;
  const Case cases[] = {
      {"body over the limit", large, patient, malformed},
      {"head too slow", slow_head, hasty, SyncError::network("operation timed out")},
      {"body too slow", slow_body, hasty, malformed},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AccountServer server;
    server.script(c.answer);
    auto r = client_for(server.base_url(), c.options)
                 .request(HttpMethod::kGet, "/v1/x")
                 .send_json(&read_object);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error(), c.want);
  }
  AccountServer server;
  // Kept out of the table because only the start of its text is compared: a body cut short gives
  // the malformed prefix followed by a detail other than the usual one.
  server.script(cut);
  auto r = client_for(server.base_url(), patient)
               .request(HttpMethod::kGet, "/v1/x")
               .send_json(&read_object);
  ASSERT_FALSE(r.ok());
  EXPECT_TRUE(r.error().text().starts_with("响应格式不正确：")) << r.error().text();
  EXPECT_NE(r.error(), malformed);
}

}  // namespace
}  // namespace qm::core::sync
