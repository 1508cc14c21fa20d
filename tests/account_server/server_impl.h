// tests/account_server/server_impl.h — the test server's inside: the listener thread, one
// thread per connection, the request log and the route handlers.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio.hpp>
#include <nlohmann/json.hpp>

#include "account_server.h"
#include "event_sessions.h"
#include "request_json.h"

namespace qm::test {

using Json = nlohmann::ordered_json;

inline const Json kNull = nullptr;

// The close code sent to the realtime channels of an account that was disabled or deleted.
inline constexpr std::uint16_t kAccountGoneCloseCode = 1008;

struct Reply {
  int status = 200;
  std::string content_type = "application/json";
  std::string body;
};

struct Caller {
  std::string account_id;
  std::string device_id;
};

using tcp_socket = boost::asio::ip::tcp::socket;

struct AccountServer::Impl {
  ServerOptions options;
  std::filesystem::path dir;
  std::unique_ptr<ServerStore> store;
  std::vector<std::uint8_t> pepper;  // keys the auth-key verifier and the fake salts

  boost::asio::io_context io;
  boost::asio::ip::tcp::acceptor acceptor{io};
  std::thread accept_thread;
  std::atomic<bool> stopping{false};
  std::mutex sockets_mutex;
  std::vector<std::shared_ptr<boost::asio::ip::tcp::socket>> sockets;
  std::vector<std::thread> sessions;

  mutable std::mutex mutex;  // guards everything below and the store
  std::deque<std::pair<ScriptedAnswer, int>> scripts;
  std::vector<LoggedRequest> log;
  std::vector<std::string> violations;
  std::chrono::nanoseconds answering{0};
  std::chrono::nanoseconds answering_cpu{0};
  EventSessions events;  // its own lock; never taken while waiting for `mutex`

  void accept_loop();
  void serve(std::shared_ptr<boost::asio::ip::tcp::socket> socket);
  std::optional<ScriptedAnswer> take_script(const std::string& method, const std::string& path);
  Reply handle(const LoggedRequest& request);
  // An upgrade of /v1/events: the bearer checked, then the connection served until it ends.
  void serve_events(tcp_socket& socket, const EventSessions::Request& request,
                    LoggedRequest logged);

  // Route handlers, one file per family (routes_*.cpp); `path` is below the mount prefix,
  // without the query.
  Reply route(const LoggedRequest& request, const std::string& path, const std::string& query);
  Reply prelogin(const LoggedRequest& r);
  Reply login(const LoggedRequest& r);
  Reply register_account(const LoggedRequest& r);
  Reply pull(const Caller& c, const std::string& query);
  Reply push(const Caller& c, const LoggedRequest& r);
  Reply get_account(const Caller& c);
  Reply change_password(const Caller& c, const LoggedRequest& r);
  Reply delete_account(const Caller& c, const LoggedRequest& r);
  Reply list_devices(const Caller& c);
  Reply revoke_device(const Caller& c, const std::string& id);
  Reply admin(const Caller& c, const LoggedRequest& r, const std::string& path);
  Reply blobs(const Caller& c, const LoggedRequest& r, const std::string& path);

  // Helpers.
  std::optional<Caller> authenticate(const LoggedRequest& r, Reply& refusal);
  std::optional<Json> json_body(const LoggedRequest& r, Reply& refusal);
  Reply bad_request(const std::string& what);
  Reply unit() const;
  void violation(std::string text) { violations.push_back(std::move(text)); }
  std::vector<std::uint8_t> auth_hash(const std::vector<std::uint8_t>& auth_key) const;
  Json account_bundle(const StoredAccount& a) const;
  Json session(const StoredAccount& a, const Json& device);
};

Reply error_reply(int status, const std::string& code, const std::string& message);
Reply json_reply(const Json& body, int status = 200);
std::int64_t server_now_ms();
std::string random_token(std::size_t bytes);
// 32 lower-case hexadecimal digits of random bytes: device and invite ids.
std::string random_id();
std::string sha256_text(const std::string& text);
std::string sha256_text(const std::vector<std::uint8_t>& bytes);

}  // namespace qm::test
