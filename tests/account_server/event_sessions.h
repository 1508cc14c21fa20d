// tests/account_server/event_sessions.h — the test server's realtime channel: the upgraded
// connections of /v1/events, each bound to its account and device and served on its own thread,
// the notices sent to them, pings, and controls that make a connection misbehave on purpose.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/http.hpp>

namespace qm::test {

class EventSession;

class EventSessions {
 public:
  using Request = boost::beast::http::request<boost::beast::http::vector_body<std::uint8_t>>;

  EventSessions() = default;
  ~EventSessions();
  EventSessions(const EventSessions&) = delete;
  EventSessions& operator=(const EventSessions&) = delete;

  // Completes the upgrade on the connection (taking over its descriptor) and serves it on the
  // calling thread until it ends.
  void serve(boost::asio::ip::tcp::socket& socket, const Request& request,
             const std::string& account_id, const std::string& device_id);

  // A text frame to every open connection of the account.
  void send_text(const std::string& account_id, const std::string& text);
  void send_binary(const std::string& account_id, const std::string& bytes);
  // {"type":"device_revoked"} to every connection of the account; the revoked device's are
  // closed after it.
  void device_revoked(const std::string& account_id, const std::string& device_id);
  // A close frame, with the code or without any, to the account's connections.
  void close(const std::string& account_id, std::optional<std::uint16_t> code);
  // The account's connections cut without a close frame.
  void drop(const std::string& account_id);

  // Pings every `interval` on each connection (20 s unless set); silent: no pings at all.
  void set_ping_interval(std::chrono::milliseconds interval);
  void set_silent(bool silent);
  // Waits this long before completing each upgrade.
  void set_handshake_delay(std::chrono::milliseconds delay);

  // Connections open now for the account.
  std::size_t open_count(const std::string& account_id) const;
  // Every connection cut and later upgrades refused, for the server's shutdown.
  void drop_all();

 private:
  template <class Each>
  void for_account(const std::string& account_id, Each each);

  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<EventSession>> open_;
  std::chrono::milliseconds ping_interval_{20'000};
  bool silent_ = false;
  std::chrono::milliseconds handshake_delay_{0};
  bool stopped_ = false;
};

}  // namespace qm::test
