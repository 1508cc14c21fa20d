// core/net/event_socket.h — a websocket client for a channel of server notices: "ws://" and
// "wss://" with the system's certificates, a bearer token in the opening request and no other
// header of ours, redirects of the upgrade followed only within the same origin (the token goes
// along), and a read that gives up when the server sends no frame at all for a while. Blocking
// from the caller's point of view; one thread uses a socket at a time.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

#include "qm/core/net/net_error.h"
#include "qm/core/result.h"

namespace qm::core::net {

struct EventSocketOptions {
  // For name resolution, TCP, TLS and the upgrade, per attempt.
  std::chrono::milliseconds connect_timeout{10'000};
  // A read fails with kTimedOut when no frame (message, ping, pong or close) arrives this long.
  std::chrono::milliseconds idle_timeout{45'000};
  int max_redirects = 3;
  // Test seam, empty in the program: a CA file to trust instead of the system store (which
  // SSL_CERT_FILE and SSL_CERT_DIR may name, as OpenSSL reads them).
  std::string ca_file;
};

struct EventMessage {
  bool binary = false;
  std::string data;
};

// The parts of a "ws://" or "wss://" address.
struct EventUrl {
  bool tls = false;
  std::string host;    // without brackets for an IPv6 address
  std::string port;    // "80" or "443" when the address names none
  std::string target;  // path and query, "/" when empty
};

// Reads an absolute "ws://" or "wss://" address; none for anything else, an address with user
// information among them.
std::optional<EventUrl> parse_event_url(std::string_view url);

class EventSocket {
 public:
  // Connects and completes the upgrade, sending "Authorization: Bearer <token>". A refused
  // upgrade fails with kTransfer and the answer's status; a redirect to another origin with
  // kRedirectRefused, more than max_redirects with kTooManyRedirects; a bad certificate or host
  // name with kTls. A token holding a control character fails with kBadHeader before anything
  // is sent.
  static Result<std::unique_ptr<EventSocket>, NetError> open(std::string_view url,
                                                             std::string_view token,
                                                             const EventSocketOptions& options);
  ~EventSocket();
  EventSocket(const EventSocket&) = delete;
  EventSocket& operator=(const EventSocket&) = delete;

  // The next text or binary message. Pings are answered and a close from the server is replied
  // to while reading; the end of the connection (a close included), a protocol breach, a text
  // that is not UTF-8 and the idle time-out fail.
  Result<EventMessage, NetError> read();

  // Cuts the connection from any thread: a read under way, or the next one, fails at once.
  void cancel();

  // Sends a close frame without status code and reason, ignoring failures, and drops the
  // connection.
  void close_without_code();

  struct Impl;

 private:
  explicit EventSocket(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::core::net
