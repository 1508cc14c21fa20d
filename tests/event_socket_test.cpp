// The realtime websocket client against the test account server's /v1/events: the opening
// request it sends, the notices and frames it reads, how each kind of end shows, and which
// redirects of the upgrade it follows.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <thread>

#include "account_server.h"
#include "qm/core/net/event_socket.h"
#include "qm/core/sync/account_connection.h"
#include "qm/core/sync/api.h"
#include "qm/core/sync/realtime_event.h"
#include "qm/core/sync/server_url.h"
#include "qm/core/sync/sync_pass.h"
#include "qm/testing/wait_until.h"
#include "sync_device.h"

namespace qm::core::net {
namespace {

using test::AccountServer;

// One registered device of a fresh account and the way to its server's realtime channel.
class EventSocketTest : public ::testing::Test {
 protected:
  // Registers a new account with this test's own server and keeps what the helpers below need: its
  // token and its account id. An ASSERT that fails here ends the set-up, and GoogleTest then skips
  // the test body, so no test runs with an empty token.
  void SetUp() override {
    device_.create();
    auto client = sync::SyncClient::make(server_.base_url());
    ASSERT_TRUE(client.ok());
    auto session = sync::register_account(*client, device_.ref(), test::kEmail, test::kPassword,
                                          *device_.secret_key, std::nullopt, {"laptop", "linux"});
    ASSERT_TRUE(session.ok()) << session.error().message();
    // The session is local to this function, so the token's text is copied into the fixture.
    token_ = std::string(session->token.view());
    account_ = session->account.account_id;
  }

  std::string url(const AccountServer& server) const { return sync::events_url(server.base_url()); }
  Result<std::unique_ptr<EventSocket>, NetError> open(EventSocketOptions options = {}) {
    return EventSocket::open(url(server_), token_, options);
  }
  // Opens the channel and waits until the server counts it as open.
  std::unique_ptr<EventSocket> connected(EventSocketOptions options = {}) {
    auto socket = open(options);
    EXPECT_TRUE(socket.ok()) << (socket.ok() ? "" : socket.error().cause);
    if (!socket.ok())
      return nullptr;
    // The handshake can finish on our side before the server has counted the channel. Tests
    // address channels by account id, so waiting here keeps a frame or a close from being sent too
    // early. The count must be exactly 1, which is why a loop has to let the previous channel go
    // first.
    test::wait_until([&] { return server_.events_open(account_) == 1; });
    return std::move(socket).value();
  }

  AccountServer server_;
  test::SyncDevice device_;
  std::string token_;
  std::string account_;
};

TEST_F(EventSocketTest, TheUpgradeCarriesTheBearerAndNoHeaderOfOurOwnBesides) {
  auto socket = connected();
  ASSERT_NE(socket, nullptr);
  // This is a local copy of the request list, so the reference taken from its end stays valid. The
  // registration also went through this server, and the upgrade is the latest request because
  // connected() has just made it.
  const auto requests = server_.requests();
  const auto& upgrade = requests.back();
  EXPECT_EQ(upgrade.target, "/v1/events");
  EXPECT_EQ(upgrade.header("Authorization"), "Bearer " + token_);
  EXPECT_FALSE(upgrade.header("User-Agent"));
  EXPECT_FALSE(upgrade.header("Sec-WebSocket-Protocol"));
  for (const auto& [name, value] : upgrade.headers) {
    // Names are compared byte for byte, so a listed header sent in other letter case fails too.
    static const std::vector<std::string> kHandshake = {
        "Host",         "Upgrade", "Connection", "Sec-WebSocket-Key", "Sec-WebSocket-Version",
        "Authorization"};
    EXPECT_NE(std::find(kHandshake.begin(), kHandshake.end(), name), kHandshake.end())
        << "unexpected header " << name;
  }
  EXPECT_TRUE(server_.violations().empty());
}

TEST_F(EventSocketTest, APushArrivesAsANoticeAndInjectedFramesAsTheyWere) {
  auto socket = connected();
  ASSERT_NE(socket, nullptr);
  device_.add(ItemType::kNote, {{"title", "first"}});
  const auto client = sync::SyncClient::make(server_.base_url()).value().with_token(token_);
  auto bookkeeping = device_.bookkeeping();
  // The sync pass pushes the new note over plain HTTP. The notice read next from the open socket
  // is the server's reaction to that push.
  ASSERT_TRUE(sync::run_sync(client, bookkeeping).ok());
  auto notice = socket->read();
  ASSERT_TRUE(notice.ok()) << notice.error().cause;
  const auto event = sync::read_realtime_event(notice.value().data);
  ASSERT_TRUE(event);
  EXPECT_EQ(event->kind, sync::RealtimeEvent::Kind::kRevision);
  EXPECT_GT(event->revision, 0);

  // The length is given because the first byte is zero: built from the bare literal, the string
  // would be empty.
  server_.events_send_binary(account_, std::string("\x00\xff", 2));
  auto binary = socket->read();
  ASSERT_TRUE(binary.ok());
  EXPECT_TRUE(binary.value().binary);
  EXPECT_EQ(binary.value().data, std::string("\x00\xff", 2));

  // The socket hands text over unparsed. Judging the content is left to read_realtime_event, so
  // text that is not JSON still reads as a success.
  server_.events_send_text(account_, "not json");
  auto text = socket->read();
  ASSERT_TRUE(text.ok());
  EXPECT_EQ(text.value().data, "not json");
}

TEST_F(EventSocketTest, EveryEndOfTheConnectionFailsTheRead) {
  struct Case {
    const char* name;
    std::function<void(AccountServer&, const std::string&)> end;
    NetErrorCode code;
  };
  // All four ends are expected to give the same code, so a caller cannot tell them apart by it. In
  // the last case 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is no continuation byte (0x80 to
  // 0xBF), so the frame arrives whole and its text is still refused.
  const std::vector<Case> cases = {
      {"close without code", [](auto& s, auto& a) { s.events_close(a, std::nullopt); },
       NetErrorCode::kTransfer},
      {"close with code", [](auto& s, auto& a) { s.events_close(a, 1001); },
       NetErrorCode::kTransfer},
      {"cut without close", [](auto& s, auto& a) { s.events_drop(a); }, NetErrorCode::kTransfer},
      {"invalid UTF-8 text", [](auto& s, auto& a) { s.events_send_text(a, "\xc3\x28"); },
       NetErrorCode::kTransfer},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto socket = connected();
    ASSERT_NE(socket, nullptr);
    c.end(server_, account_);
    auto read = socket->read();
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().code, c.code);
    // Our end is released before the wait, so that the server's count can fall to 0. The next
    // round's connected() waits for a count of exactly 1 and must not meet this round's channel.
    socket.reset();
    test::wait_until([&] { return server_.events_open(account_) == 0; });
  }
}

TEST_F(EventSocketTest, ASilentServerTimesTheReadOutAndCancelCutsItFromAnotherThread) {
  server_.events_set_silent(true);
  EventSocketOptions quick;
  quick.idle_timeout = std::chrono::milliseconds(200);
  auto socket = connected(quick);
  ASSERT_NE(socket, nullptr);
  auto read = socket->read();
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().code, NetErrorCode::kTimedOut);

  auto waiting = connected();  // the default 45 s: only the cancel ends this read
  ASSERT_NE(waiting, nullptr);
  // The cancel may run before the read has begun or while it is blocked, and the read must fail in
  // both orders. No error code is checked, only the failure.
  std::thread canceller([&] { waiting->cancel(); });
  EXPECT_FALSE(waiting->read().ok());
  // The thread uses the socket by reference and must end before the socket is destroyed. The check
  // above is an EXPECT so that a failure still reaches this join; destroying a joinable thread
  // would terminate the program.
  canceller.join();
}

TEST_F(EventSocketTest, ARefusedTokenAndABadTokenFailBeforeAnyNotice) {
  auto refused = EventSocket::open(url(server_), "not-a-token", {});
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().status, 401);

  const auto before = server_.requests().size();
  // Written out as it is, this token would end the Authorization line and start a second header.
  // It has to be refused before any request goes out, which the unchanged request count shows.
  auto bad = EventSocket::open(url(server_), "abc\r\nX-Evil: 1", {});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().code, NetErrorCode::kBadHeader);
  EXPECT_EQ(server_.requests().size(), before) << "nothing was sent";
}

TEST_F(EventSocketTest, RedirectsAreFollowedThreeTimesWithinTheOriginOnly) {
  test::ScriptedAnswer same;
  same.method = "GET";
  same.path = "/v1/events";
  same.status = 307;
  same.reason = "Temporary Redirect";
  same.headers = {{"Location", "/v1/events"}};
  // Three scripted answers and the real one make four requests: the first and three followed
  // redirects. With four scripted answers the fourth request is redirected again, which is one too
  // many. Those four requests also use up the script, so none is left for the case after it.
  server_.script(same, 3);
  EXPECT_TRUE(open().ok()) << "three same-origin redirects are followed";

  server_.script(same, 4);
  auto too_many = open();
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(too_many.error().code, NetErrorCode::kTooManyRedirects);

  AccountServer other;
  test::ScriptedAnswer away = same;
  // The absolute address of a second server is a different origin, so a single redirect is enough
  // to be refused, well below the limit of three.
  away.headers = {{"Location", url(other)}};
  server_.script(away, 1);
  auto refused = open();
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().code, NetErrorCode::kRedirectRefused);
  EXPECT_TRUE(other.requests().empty()) << "the other server never saw the token";
}

TEST(EventUrlTest, AddressesAreReadWithTheirDefaults) {
  struct Case {
    const char* url;
    std::optional<EventUrl> parts;
  };
  // A missing port becomes 443 for wss and 80 for ws, and a missing path becomes "/". The brackets
  // of an IPv6 host are dropped: "[::1]:9" gives host "::1" and port "9". The query stays in the
  // target. Port 99999 is above 65535 and is refused, as are an empty host, user information and
  // any other scheme.
  const std::vector<Case> cases = {
      {"wss://sync.example/v1/events", EventUrl{true, "sync.example", "443", "/v1/events"}},
      {"ws://127.0.0.1:8080/p/v1/events?x=1",
       EventUrl{false, "127.0.0.1", "8080", "/p/v1/events?x=1"}},
      {"ws://[::1]:9/v1/events", EventUrl{false, "::1", "9", "/v1/events"}},
      {"ws://host", EventUrl{false, "host", "80", "/"}},
      {"https://sync.example/v1/events", std::nullopt},
      {"ws://user:pw@host/v1/events", std::nullopt},
      {"ws://host:99999/", std::nullopt},
      {"ws://:80/", std::nullopt},
      // A byte that ends a line or a field of the upgrade request, in the host or the target.
      {"ws://host\r\nX-Injected: 1/v1/events", std::nullopt},
      {"ws://host/v1/events\r\nX-Injected: 1", std::nullopt},
      {"ws://host/v1/events?x=\n", std::nullopt},
      {"ws://ho st/v1/events", std::nullopt},
      {"ws://host/v1 /events", std::nullopt},
      {"ws://host/v1/\tevents", std::nullopt},
      {"ws://[::1\x01]/v1/events", std::nullopt},
      {"ws://host/v1/events\x7f", std::nullopt},
      {"ws://host\x7f/", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    const auto parsed = parse_event_url(c.url);
    // Once this holds, a parsed address means that expected parts exist too, so the comparisons
    // below may dereference both.
    ASSERT_EQ(parsed.has_value(), c.parts.has_value());
    if (!parsed)
      continue;
    EXPECT_EQ(parsed->tls, c.parts->tls);
    EXPECT_EQ(parsed->host, c.parts->host);
    EXPECT_EQ(parsed->port, c.parts->port);
    EXPECT_EQ(parsed->target, c.parts->target);
  }
}

TEST(RealtimeEventTest, OnlyTheTwoKindsWithValidMembersAreRead) {
  using K = sync::RealtimeEvent::Kind;
  struct Case {
    const char* text;
    std::optional<sync::RealtimeEvent> event;
  };
  // Member order, outer spaces and unknown members do not matter, and device_revoked ignores even
  // a malformed revision. A revision notice needs an integer within the signed 64-bit range:
  // 9223372036854775808 is one past its end. A repeated member refuses the whole text, as does
  // anything after the closing brace.
  const std::vector<Case> cases = {
      {R"({"type":"revision","revision":42})", sync::RealtimeEvent{K::kRevision, 42}},
      {R"( {"revision":-7,"extra":[1],"type":"revision"} )", sync::RealtimeEvent{K::kRevision, -7}},
      {R"({"type":"device_revoked","revision":"x"})", sync::RealtimeEvent{K::kDeviceRevoked}},
      {R"({"type":"revision"})", std::nullopt},
      {R"({"type":"revision","revision":9223372036854775808})", std::nullopt},
      {R"({"type":"revision","revision":1.5})", std::nullopt},
      {R"({"type":"revision","revision":1,"revision":2})", std::nullopt},
      {R"({"type":"device_revoked","type":"revision","revision":1})", std::nullopt},
      {R"({"type":"hello"})", std::nullopt},
      {R"({"type":7})", std::nullopt},
      {R"({"type":"device_revoked"} x)", std::nullopt},
      {R"(["revision",1])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(sync::read_realtime_event(c.text), c.event);
  }
}

// Each round registers a second account on the fixture's server, opens its channel, and has the
// fixture's own account disable or delete it through the admin calls.
TEST_F(EventSocketTest, AnAccountDisabledOrDeletedLosesItsChannels) {
  for (const bool deleted : {false, true}) {
    SCOPED_TRACE(deleted ? "deleted" : "disabled");
    test::SyncDevice other;
    other.create();
    auto anonymous = sync::SyncClient::make(server_.base_url());
    // Both rounds share one server, so each needs an address of its own.
    const std::string email = deleted ? "deleted@b.c" : "disabled@b.c";
    auto session = sync::register_account(*anonymous, other.ref(), email, test::kPassword,
                                          *other.secret_key, std::nullopt, {"other", "linux"});
    ASSERT_TRUE(session.ok()) << session.error().message();
    const std::string other_account = session->account.account_id;
    auto socket = EventSocket::open(url(server_), std::string(session->token.view()), {});
    ASSERT_TRUE(socket.ok());
    // The channel must be counted open before the admin call; otherwise the account could change
    // before there was a channel to end.
    test::wait_until([&] { return server_.events_open(other_account) == 1; });
    auto admin = sync::SyncClient::make(server_.base_url())->with_token(token_);
    const auto done = deleted ? sync::api_admin_delete_user(admin, other_account)
                              : sync::api_admin_update_user(admin, other_account, {true, {}});
    ASSERT_TRUE(done.ok()) << done.error().message();
    // The server's close frame ends the read; the server then counts the channel closed.
    EXPECT_FALSE(socket.value()->read().ok()) << "the channel ends";
    test::wait_until([&] { return server_.events_open(other_account) == 0; });
    // The result of the wait is not looked at, so the final count is checked on its own.
    EXPECT_EQ(server_.events_open(other_account), 0u);
  }
}

}  // namespace
}  // namespace qm::core::net
