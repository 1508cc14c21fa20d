// The program's HTTPS client against a loopback HTTP peer (the test account server with scripted
// answers): the form of requests, header and scheme checks, redirect rules, the body cap, phase
// time-outs, streaming into a sink, and error texts without tokens.
#include "qm/core/net/http_client.h"

#include <gtest/gtest.h>

#include "account_server.h"

namespace qm::core::net {
namespace {

using namespace std::chrono_literals;
using test::AccountServer;
using test::ScriptedAnswer;

// Each test queues scripted answers on a loopback AccountServer, sends through a fresh HttpClient,
// then checks both ends: the result the caller gets and the requests the server logged. Answers
// are used up in order, one per request, and every followed redirect counts as a request, so they
// must be queued before the send. The client is made anew for each send, but a server and its log
// last as long as their scope, so log indexes count earlier sends in the same test too.
ScriptedAnswer answer(int status, std::string body) {
  ScriptedAnswer a;
  a.status = status;
  a.body = std::move(body);
  return a;
}

ScriptedAnswer redirect(int status, std::string location) {
  ScriptedAnswer a = answer(status, "moved");
  a.headers = {{"Location", std::move(location)}};
  return a;
}

// Plain http is allowed by default because the test server's base URL is plain http. The check is
// an EXPECT because gtest's ASSERT macros return without a value, which a function returning a
// client cannot do.
HttpClient client(bool allow_plain_http = true) {
  HttpClientOptions options;
  options.user_agent = "Quivermarsh/test";
  options.allow_plain_http = allow_plain_http;
  auto made = HttpClient::make(std::move(options));
  EXPECT_TRUE(made.ok());
  return std::move(made).value();
}

// Records what a streamed answer delivered.
struct RecordingSink final : BodySink {
  // One entry per begin() call, so a test can tell that only the final answer of a redirect chain
  // was announced.
  std::vector<std::pair<std::uint16_t, std::optional<std::uint64_t>>> begun;
  std::string bytes;
  // The default refuses nothing in practice.
  std::size_t refuse_after = SIZE_MAX;
  void begin(std::uint16_t status, std::optional<std::uint64_t> length) override {
    begun.emplace_back(status, length);
  }
  bool write(std::span<const std::uint8_t> chunk) override {
    // A chunk that would pass the limit is refused whole, not trimmed, so bytes never grows beyond
    // refuse_after. With a limit of 1024 and 1000 bytes held, a chunk of 100 is refused and 1000
    // stay.
    if (bytes.size() + chunk.size() > refuse_after)
      return false;
    bytes.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
    return true;
  }
};

TEST(HttpClient, SendsTheRequestAsGiven) {
  AccountServer server;
  server.script(answer(201, "{\"ok\":true}"));
  const std::string body = "{\"a\":1}";
  // The tab is deliberate: it is the one control character shown to pass in a header value, while
  // line breaks and DEL are refused in the next test.
  const HttpHeader headers[] = {{"Authorization", "Bearer tok-1"}, {"x-b", "two\tparts"}};
  HttpRequest request;
  request.method = HttpMethod::kPut;
  const std::string url = server.base_url() + "/v1/thing?x=1";
  request.url = url;
  request.headers = headers;
  // The span only points into the local string, so body must outlive the send.
  request.body = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());
  auto got = client().send(request);
  ASSERT_TRUE(got.ok()) << got.error().text();
  EXPECT_EQ(got->head.status, 201);
  EXPECT_EQ(got->body, "{\"ok\":true}");
  const auto log = server.requests();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].method, "PUT");
  EXPECT_EQ(log[0].target, "/v1/thing?x=1");
  EXPECT_EQ(log[0].body_text(), body);
  EXPECT_EQ(log[0].header("User-Agent"), "Quivermarsh/test");
  EXPECT_EQ(log[0].header("Authorization"), "Bearer tok-1");
  EXPECT_EQ(log[0].header("x-b"), "two\tparts");
  // libcurl adds Accept by itself, and Expect to some uploads; neither may reach the server unless
  // the caller gave it.
  EXPECT_FALSE(log[0].header("Accept"));
  EXPECT_FALSE(log[0].header("Expect"));
}

TEST(HttpClient, RefusesBeforeSending) {
  AccountServer server;
  const std::string url = server.base_url() + "/v1/x";
  struct Case {
    const char* name;
    bool allow_plain_http;
    HttpHeader header;
    NetErrorCode want;
  };
  const Case cases[] = {
      {"line break in a value", true, {"x-a", "v\r\nX-Admin: 1"}, NetErrorCode::kBadHeader},
      {"DEL in a value", true, {"x-a", "v\x7f"}, NetErrorCode::kBadHeader},
      {"line break in a name", true, {"x-a\nx-b", "v"}, NetErrorCode::kBadHeader},
      {"plain http where only https is allowed", false, {"x-a", "v"}, NetErrorCode::kBadRequest},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HttpRequest request;
    request.url = url;
    request.headers = std::span(&c.header, 1);
    auto got = client(c.allow_plain_http).send(request);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().code, c.want);
  }
  // One server is shared by all the cases, so an empty log shows that none of the four sent
  // anything.
  EXPECT_TRUE(server.requests().empty());
}

TEST(HttpClient, RedirectRules) {
  AccountServer server;
  AccountServer elsewhere;
  const std::string url = server.base_url() + "/v1/first";
  const std::string body = "secret body";
  // The same request serves all four parts below, and each part changes only the field it is
  // about.
  HttpRequest request;
  request.method = HttpMethod::kPost;
  request.url = url;
  request.body = std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());

  // Not followed unless asked: the 3xx comes back with its Location and body.
  server.script(redirect(307, "/v1/second"));
  auto kept = client().send(request);
  ASSERT_TRUE(kept.ok());
  EXPECT_EQ(kept->head.status, 307);
  // The server sent a relative Location; the client hands it back resolved against the request's
  // URL.
  EXPECT_EQ(kept->head.location, server.base_url() + "/v1/second");
  EXPECT_EQ(kept->body, "moved");

  // Same origin: followed with the body for 307, as GET without it for 303.
  request.redirects = Redirects::kSameOrigin;
  server.script(redirect(307, "/v1/second"));
  server.script(redirect(303, "/v1/third"));
  server.script(answer(200, "done"));
  auto followed = client().send(request);
  ASSERT_TRUE(followed.ok());
  EXPECT_EQ(followed->head.status, 200);
  EXPECT_EQ(followed->body, "done");
  auto log = server.requests();
  // The log still holds the unfollowed send as entry 0. The chain adds three: the first POST at 1,
  // the 307 hop at 2 and the 303 hop at 3.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[2].target, "/v1/second");
  EXPECT_EQ(log[2].body_text(), body);
  EXPECT_EQ(log[3].method, "GET");
  EXPECT_EQ(log[3].target, "/v1/third");
  EXPECT_TRUE(log[3].body.empty());

  // Following a 308 keeps the method and body, so going to the other server would hand it the
  // secret body. The refusal must come before that server sees any request.
  server.script(redirect(308, elsewhere.base_url() + "/v1/steal"));
  auto away = client().send(request);
  ASSERT_FALSE(away.ok());
  EXPECT_EQ(away.error().code, NetErrorCode::kRedirectRefused);
  EXPECT_TRUE(elsewhere.requests().empty());

  request.max_redirects = 3;
  // Four answers cover the first request and the three hops allowed; the fourth 302 asks for one
  // hop too many.
  server.script(redirect(302, "/v1/loop"), 4);
  auto loop = client().send(request);
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error().code, NetErrorCode::kTooManyRedirects);
}

TEST(HttpClient, BodyCapIsExact) {
  const std::string body(1000, 'x');
  // A body of exactly the cap passes and one byte more fails: 1000 bytes are refused at 999 and
  // accepted at 1000.
  for (const std::size_t cap : {std::size_t{999}, std::size_t{1000}}) {
    SCOPED_TRACE(cap);
    AccountServer server;
    server.script(answer(200, body));
    const std::string url = server.base_url() + "/v1/x";
    HttpRequest request;
    request.url = url;
    request.max_body = cap;
    auto got = client().send(request);
    if (cap < body.size()) {
      ASSERT_FALSE(got.ok());
      // The error carries status 200 because the head had already arrived when the cap was hit.
      EXPECT_EQ(got.error(), NetError::of(NetErrorCode::kTooLarge, 200));
    } else {
      ASSERT_TRUE(got.ok());
      EXPECT_EQ(got->body, body);
    }
  }
}

TEST(HttpClient, PhaseTimeOuts) {
  // libcurl looks at the deadline about once a second; the delays leave it several looks.
  ScriptedAnswer slow_head = answer(200, "{}");
  slow_head.delay = 4s;
  ScriptedAnswer slow_body = answer(200, "{}");
  slow_body.body_delay = 4s;
  struct Case {
    const char* name;
    ScriptedAnswer answer;
    HttpTimeouts timeouts;
    NetError want;
  };
  // In each row only the short limit can fire, as the others lie well beyond the 4 s delay. The
  // 0ms in the last place sets no limit on the whole exchange. Status 200 appears in the wanted
  // error only where the head arrived before the time ran out.
  const Case cases[] = {
      {"head", slow_head, {10s, 200ms, 60s, 0ms}, NetError::of(NetErrorCode::kTimedOut)},
      {"body", slow_body, {10s, 60s, 200ms, 0ms}, NetError::of(NetErrorCode::kTimedOut, 200)},
      {"whole exchange",
       slow_body,
       {10s, 60s, 60s, 300ms},
       NetError::of(NetErrorCode::kTimedOut, 200)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountServer server;
    server.script(c.answer);
    const std::string url = server.base_url() + "/v1/x";
    HttpRequest request;
    request.url = url;
    request.timeouts = c.timeouts;
    auto got = client().send(request);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error(), c.want);
  }
}

TEST(HttpClient, StreamsIntoASink) {
  AccountServer server;
  const std::string body(300 * 1024, 'b');
  server.script(redirect(302, "/v1/file"));
  server.script(answer(200, body));
  const std::string url = server.base_url() + "/v1/start";
  HttpRequest request;
  request.url = url;
  request.redirects = Redirects::kSameOrigin;
  // The cap equals the body's size, the largest body that still passes.
  request.max_body = body.size();
  RecordingSink sink;
  auto head = client().stream(request, sink);
  ASSERT_TRUE(head.ok());
  EXPECT_EQ(head->status, 200);
  // The followed redirect's body never reaches the sink.
  ASSERT_EQ(sink.begun.size(), 1u);
  EXPECT_EQ(sink.begun[0].first, 200);
  EXPECT_EQ(sink.begun[0].second, body.size());
  EXPECT_EQ(sink.bytes, body);

  // The URL is still the starting one, but the next answer is now a 200, so this send makes no
  // hop.
  server.script(answer(200, body));
  RecordingSink refusing;
  refusing.refuse_after = 1024;
  auto refused = client().stream(request, refusing);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), NetError::of(NetErrorCode::kSinkRefused, 200));
  // How the body is split into chunks is not fixed, so only the upper bound is checked; a first
  // chunk above 1024 bytes leaves nothing stored.
  EXPECT_LE(refusing.bytes.size(), 1024u);
}

TEST(HttpClient, FailuresNameTheCauseButNoToken) {
  const std::string token = "tok-0123456789abcdef";
  std::string gone_url;
  {
    // The server lives just long enough to yield an address; once it is destroyed nobody listens
    // there and connecting is refused.
    AccountServer gone;
    gone_url = gone.base_url();
  }
  ScriptedAnswer cut = answer(200, "{\"a\":");
  cut.cut_body = true;
  ScriptedAnswer slow = answer(200, "{}");
  slow.delay = 4s;
  ScriptedAnswer big = answer(200, std::string(2000, 'x'));

  struct Case {
    const char* name;
    std::optional<ScriptedAnswer> answer;  // none: nobody listens
    NetErrorCode want;
    const char* cause;  // expected cause; nullptr when only checked for the token
  };
  const Case cases[] = {
      {"connection refused", std::nullopt, NetErrorCode::kConnect, "Connection refused"},
      {"body cut short", cut, NetErrorCode::kTransfer, nullptr},
      {"too slow", slow, NetErrorCode::kTimedOut, ""},
      {"too large", big, NetErrorCode::kTooLarge, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AccountServer server;
    if (c.answer)
      server.script(*c.answer);
    // The token sits in the path, the query and the Authorization header, so a cause or text
    // quoting any of them would show it.
    const std::string url =
        (c.answer ? server.base_url() : gone_url) + "/v1/" + token + "?access_token=" + token;
    const std::string authorization = "Bearer " + token;
    const HttpHeader headers[] = {{"Authorization", authorization}};
    HttpRequest request;
    request.url = url;
    request.headers = headers;
    // Both limits apply to every case, but only the slow answer outlasts 200 ms and only the
    // 2000-byte one exceeds the cap.
    request.timeouts.head = 200ms;
    request.max_body = 1000;
    auto got = client().send(request);
    ASSERT_FALSE(got.ok());
    EXPECT_EQ(got.error().code, c.want);
    // An empty string demands an empty cause, while nullptr accepts any wording as long as there
    // is some.
    if (c.cause != nullptr)
      EXPECT_EQ(got.error().cause, c.cause);
    else
      EXPECT_FALSE(got.error().cause.empty());
    EXPECT_EQ(got.error().cause.find(token), std::string::npos) << got.error().cause;
    EXPECT_EQ(std::string(got.error().text()).find(token), std::string::npos);
  }
}

}  // namespace
}  // namespace qm::core::net
