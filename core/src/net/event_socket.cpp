/*
 * Opens a WebSocket over plain TCP or TLS and reads messages from it with blocking calls: each
 * starts its Asio operations and then runs the io_context until none is left. open parses the
 * address and repeats attempt_upgrade until it gets a channel or an error, following redirects
 * within the same origin only. The resulting StreamChannel does its reading and closing on the
 * calling thread, while cancel posts its work to the thread that runs the context.
 */
#include "qm/core/net/event_socket.h"

#include <openssl/ssl.h>

#include <algorithm>
#include <optional>
#include <variant>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "qm/core/net/http_client.h"
#include "qm/core/util/secret.h"

namespace qm::core::net {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

// Notices are a few dozen bytes; a larger message is a breach, not something to buffer.
constexpr std::size_t kMaxMessageBytes = std::size_t{1} << 20;
// How long the closing handshake may take before the connection is simply dropped.
constexpr std::chrono::seconds kCloseTimeout{5};

bool is_ip_literal(const std::string& host) {
  error_code ec;
  asio::ip::make_address(host, ec);
  return !ec;
}

// The Host header: the host, bracketed when it is an IPv6 address, and the port unless it is
// the scheme's default.
std::string event_host_header(const EventUrl& url) {
  // A colon inside the host can only come from an IPv6 address: ::1 with port 8443 gives
  // [::1]:8443, while a TLS address on port 443 gives the host alone.
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  const bool default_port = url.port == (url.tls ? "443" : "80");
  return default_port ? host : host + ":" + url.port;
}

NetError socket_failure(NetErrorCode code, const error_code& ec, std::uint16_t status = 0) {
  // An expired stream deadline is reported as kTimedOut, whatever phase the caller's code names.
  if (ec == beast::error::timeout)
    return NetError{NetErrorCode::kTimedOut, status, ec.message()};
  return NetError{code, status, ec.message()};
}

// Where a redirect of the upgrade leads: an absolute ws, wss, http or https address (the last
// two read as the websocket schemes of the same security) or a path on the same server.
std::optional<EventUrl> redirect_target(const EventUrl& from, std::string_view location) {
  // Two slashes would start a new authority, not a path. Such a location falls through to
  // parse_event_url, which refuses it for want of a scheme.
  if (location.starts_with("/") && !location.starts_with("//")) {
    EventUrl next = from;
    next.target = std::string(location);
    return next;
  }
  std::string absolute(location);
  if (absolute.starts_with("https://"))
    absolute = "wss://" + absolute.substr(8);
  else if (absolute.starts_with("http://"))
    absolute = "ws://" + absolute.substr(7);
  return parse_event_url(absolute);
}

// Bytes below 0x21 and DEL end a request line or a header in the upgrade request (a CR LF
// would start a header of its own), so an address holding one is not an address.
bool has_request_line_byte(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char ch) {
    const auto c = static_cast<unsigned char>(ch);
    return c < 0x21 || c == 0x7F;
  });
}

// Compares the stored text exactly, so hosts that differ only in letter case count as different
// origins.
bool same_event_origin(const EventUrl& a, const EventUrl& b) {
  return a.tls == b.tls && a.host == b.host && a.port == b.port;
}

}  // namespace

std::optional<EventUrl> parse_event_url(std::string_view url) {
  EventUrl out;
  if (url.starts_with("wss://")) {
    out.tls = true;
    url.remove_prefix(6);
  } else if (url.starts_with("ws://")) {
    url.remove_prefix(5);
  } else {
    return std::nullopt;
  }
  const std::size_t end = url.find_first_of("/?#");
  std::string_view authority = url.substr(0, end);
  std::string_view rest = end == std::string_view::npos ? std::string_view() : url.substr(end);
  // A fragment is for the client alone and is not part of a request, so it is cut off here.
  rest = rest.substr(0, rest.find('#'));
  // User information before an @ is refused, not skipped over.
  if (authority.empty() || authority.find('@') != std::string_view::npos)
    return std::nullopt;
  std::string_view port;
  if (authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos)
      return std::nullopt;
    // The brackets are dropped here and put back by event_host_header. The resolver wants the bare
    // address.
    out.host = std::string(authority.substr(1, close - 1));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':')
        return std::nullopt;
      port = after.substr(1);
    }
  } else {
    // Without brackets the first colon ends the host, so a bare ::1 leaves an empty host and is
    // refused below.
    const std::size_t colon = authority.find(':');
    out.host = std::string(authority.substr(0, colon));
    if (colon != std::string_view::npos)
      port = authority.substr(colon + 1);
  }
  if (out.host.empty())
    return std::nullopt;
  // Covers both a missing port and a colon with nothing after it.
  if (port.empty()) {
    out.port = out.tls ? "443" : "80";
  } else {
    // At most five digits reach stoul, so it can neither throw nor overflow.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoul(std::string(port)) > 65535)
      return std::nullopt;
    out.port = std::string(port);
  }
  // A request target must start with a slash, so one is added when the address has no path.
  out.target =
      rest.empty() ? "/" : (rest.front() == '?' ? "/" + std::string(rest) : std::string(rest));
  if (has_request_line_byte(out.host) || has_request_line_byte(out.target))
    return std::nullopt;
  return out;
}

// One open connection, plain or over TLS.
class EventChannel {
 public:
  virtual ~EventChannel() = default;
  virtual Result<EventMessage, NetError> read() = 0;
  virtual void close_without_code() = 0;
  virtual void cancel() = 0;
};

// Destruction runs from the last member to the first: the channel goes before the TLS context and
// the io_context that its stream and timer were built on. Keep this order.
struct EventSocket::Impl {
  asio::io_context io;
  std::optional<asio::ssl::context> tls;
  std::unique_ptr<EventChannel> channel;
};

namespace {

template <class Stream>
class StreamChannel final : public EventChannel {
 public:
  StreamChannel(asio::io_context& io, std::unique_ptr<websocket::stream<Stream>> ws,
                std::chrono::milliseconds idle)
      : io_(io), ws_(std::move(ws)), idle_(idle), timer_(io) {}

  ~StreamChannel() override {
    error_code ignored;
    // Closes the TCP socket directly, with no closing handshake; close_without_code is the way to
    // get one.
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

  // Waits for one whole message. Two operations are pending, the read and the idle timer, and run
  // returns when both have finished. After a timeout the socket is closed, so the channel cannot
  // be read again.
  Result<EventMessage, NetError> read() override {
    beast::flat_buffer buffer;
    error_code result;
    timed_out_ = false;
    arm();
    // One pending read spans every ping and pong, so each control frame restarts the clock.
    ws_->control_callback([this](websocket::frame_type, beast::string_view) { arm(); });
    ws_->async_read(buffer, [&](const error_code& ec, std::size_t) {
      result = ec;
      // Without this, run would go on until the idle timer expired, although the message is there.
      disarm();
    });
    // A context that has run out of work stays stopped, and run would return at once without this
    // call.
    io_.restart();
    io_.run();
    // Removed after each read. Otherwise a control frame arriving during the closing handshake
    // would arm the idle timer and keep the run there waiting for it.
    ws_->control_callback();
    // Looked at before result: the timer ends the read by closing the socket, so result then holds
    // only the error that this caused.
    if (timed_out_)
      return NetError{NetErrorCode::kTimedOut, 0, "no frame from the server in time"};
    if (result)
      return socket_failure(NetErrorCode::kTransfer, result);
    // The first field is true for a binary message and false for a text one.
    return EventMessage{!ws_->got_text(), beast::buffers_to_string(buffer.data())};
  }

  void cancel() override {
    // The stream must not be touched from two threads at once, so the close is queued for the
    // thread in run. If none is running, it waits for the next read or close. A read in progress
    // then ends with a transfer error.
    asio::post(io_, [this] {
      error_code ignored;
      beast::get_lowest_layer(*ws_).socket().close(ignored);
    });
  }

  void close_without_code() override {
    // Sends a close frame without a status code and waits for the server's own. kCloseTimeout, set
    // in attempt_upgrade, bounds that wait, and the socket is closed whatever the outcome.
    ws_->async_close(websocket::close_code::none, [](const error_code&) {});
    io_.restart();
    io_.run();
    error_code ignored;
    beast::get_lowest_layer(*ws_).socket().close(ignored);
  }

 private:
  // Starts the idle clock afresh; expires_after cancels the wait that was pending.
  void arm() {
    const std::uint64_t mine = ++armed_;
    timer_.expires_after(idle_);
    timer_.async_wait([this, mine](const error_code& ec) {
      // A wait that has expired may already be queued when the clock is restarted, and then
      // arrives without an error. Its number gives it away: if it was armed as 1 and a ping has
      // raised armed_ to 2, it is ignored.
      if (ec || mine != armed_)
        return;
      timed_out_ = true;
      error_code ignored;
      beast::get_lowest_layer(*ws_).socket().close(ignored);
    });
  }
  void disarm() {
    // Also invalidates a handler that is already queued and that cancel can no longer stop.
    ++armed_;
    timer_.cancel();
  }

  asio::io_context& io_;
  std::unique_ptr<websocket::stream<Stream>> ws_;
  std::chrono::milliseconds idle_;
  asio::steady_timer timer_;
  std::uint64_t armed_ = 0;
  bool timed_out_ = false;
};

// The outcome of one connection attempt.
struct UpgradeRedirect {
  std::string location;
};
using UpgradeAttempt = std::variant<std::unique_ptr<EventChannel>, UpgradeRedirect, NetError>;

// Runs the context until the operations started are complete.
void run_pending(asio::io_context& io) {
  io.restart();
  io.run();
}

// Resolves, connects, does the TLS handshake where needed and sends the upgrade request, one step
// after the other. Each step gets a fresh connect_timeout, not a share of one budget, so an
// attempt can last longer than that value. Handlers capture locals by reference, which works
// because run_pending returns only when the step's operations are complete.
template <class Stream>
UpgradeAttempt attempt_upgrade(EventSocket::Impl& impl, const EventUrl& url,
                               const SecretString& token, const EventSocketOptions& options) {
  auto& io = impl.io;
  tcp::resolver resolver(io);
  // The resolver has no deadline of its own, unlike the Beast stream used afterwards, so a
  // separate timer cancels it.
  asio::steady_timer deadline(io);
  error_code ec;
  tcp::resolver::results_type endpoints;
  deadline.expires_after(options.connect_timeout);
  deadline.async_wait([&](const error_code& e) {
    if (!e)
      resolver.cancel();
  });
  resolver.async_resolve(url.host, url.port,
                         [&](const error_code& e, tcp::resolver::results_type found) {
                           ec = e;
                           endpoints = std::move(found);
                           // Lets the run end as soon as the answer is in instead of waiting for
                           // the timer.
                           deadline.cancel();
                         });
  run_pending(io);
  if (ec)
    return socket_failure(NetErrorCode::kConnect, ec);

  std::unique_ptr<websocket::stream<Stream>> ws;
  if constexpr (std::is_same_v<Stream, beast::tcp_stream>)
    ws = std::make_unique<websocket::stream<Stream>>(io);
  else
    ws = std::make_unique<websocket::stream<Stream>>(io, *impl.tls);
  auto& lowest = beast::get_lowest_layer(*ws);
  lowest.expires_after(options.connect_timeout);
  lowest.async_connect(endpoints, [&](const error_code& e, const tcp::endpoint&) { ec = e; });
  run_pending(io);
  if (ec)
    return socket_failure(NetErrorCode::kConnect, ec);

  if constexpr (!std::is_same_v<Stream, beast::tcp_stream>) {
    auto& tls = ws->next_layer();
    if (!is_ip_literal(url.host) &&
        SSL_set_tlsext_host_name(tls.native_handle(), url.host.c_str()) != 1)
      return NetError::of(NetErrorCode::kTls);
    // Both settings must precede the handshake: verify_peer makes it fail on an untrusted chain,
    // and the callback ties the certificate to the host that was asked for.
    tls.set_verify_mode(asio::ssl::verify_peer);
    tls.set_verify_callback(asio::ssl::host_name_verification(url.host));
    lowest.expires_after(options.connect_timeout);
    tls.async_handshake(asio::ssl::stream_base::client, [&](const error_code& e) { ec = e; });
    run_pending(io);
    if (ec)
      return socket_failure(NetErrorCode::kTls, ec);
  }

  // Beast's own User-Agent goes: the opening request carries the handshake and our token only.
  ws->set_option(websocket::stream_base::decorator([&token](websocket::request_type& request) {
    request.erase(http::field::user_agent);
    request.set(http::field::authorization, "Bearer " + std::string(token.view()));
  }));
  ws->read_message_max(kMaxMessageBytes);
  websocket::response_type response;
  lowest.expires_after(options.connect_timeout);
  ws->async_handshake(response, event_host_header(url), url.target,
                      [&](const error_code& e) { ec = e; });
  run_pending(io);
  const auto status = static_cast<std::uint16_t>(response.result_int());
  if (ec) {
    // To Beast any answer other than a switch of protocols is an error, so a redirect shows up
    // here with ec set and the parsed response beside it. Without a Location it is treated as a
    // failed transfer that carries its status.
    if (status >= 300 && status < 400) {
      const auto location = response[http::field::location];
      if (!location.empty())
        return UpgradeRedirect{std::string(location)};
    }
    return socket_failure(NetErrorCode::kTransfer, ec, status);
  }
  // The deadline of the TCP stream would otherwise cut off the open connection later. From here on
  // the websocket layer limits only the closing handshake; its idle timeout is off because
  // StreamChannel keeps its own clock.
  lowest.expires_never();
  ws->set_option(
      websocket::stream_base::timeout{kCloseTimeout, websocket::stream_base::none(), false});
  return std::make_unique<StreamChannel<Stream>>(io, std::move(ws), options.idle_timeout);
}

}  // namespace

EventSocket::EventSocket(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
EventSocket::~EventSocket() = default;

Result<std::unique_ptr<EventSocket>, NetError> EventSocket::open(
    std::string_view url, std::string_view token, const EventSocketOptions& options) {
  // Checked before any connection is made, since the token is placed in the Authorization header.
  if (!is_header_value(token))
    return fail(NetError::of(NetErrorCode::kBadHeader));
  std::optional<EventUrl> target = parse_event_url(url);
  if (!target)
    return fail(NetError::of(NetErrorCode::kBadRequest));
  const SecretString bearer(token);
  auto impl = std::make_unique<Impl>();
  // With max_redirects at 3 there are at most four attempts, and a redirect from the fourth ends
  // in kTooManyRedirects.
  for (int redirects = 0;; ++redirects) {
    // Created at the first TLS attempt and kept for later ones. A ca_file replaces the system's
    // default certificates and is not added to them.
    if (target->tls && !impl->tls) {
      impl->tls.emplace(asio::ssl::context::tls_client);
      error_code ec;
      if (options.ca_file.empty())
        impl->tls->set_default_verify_paths(ec);
      else
        impl->tls->load_verify_file(options.ca_file, ec);
      if (ec)
        return fail(socket_failure(NetErrorCode::kSetup, ec));
    }
    UpgradeAttempt outcome =
        target->tls
            ? attempt_upgrade<beast::ssl_stream<beast::tcp_stream>>(*impl, *target, bearer, options)
            : attempt_upgrade<beast::tcp_stream>(*impl, *target, bearer, options);
    if (auto* error = std::get_if<NetError>(&outcome))
      return fail(std::move(*error));
    if (auto* channel = std::get_if<std::unique_ptr<EventChannel>>(&outcome)) {
      impl->channel = std::move(*channel);
      return std::unique_ptr<EventSocket>(new EventSocket(std::move(impl)));
    }
    if (redirects == options.max_redirects)
      return fail(NetError::of(NetErrorCode::kTooManyRedirects));
    auto next = redirect_target(*target, std::get<UpgradeRedirect>(outcome).location);
    // The bearer token goes out with every attempt, so a redirect to another host, port or
    // security level is refused. That includes a step from wss to ws on the same host.
    if (!next || !same_event_origin(*next, *target))
      return fail(NetError::of(NetErrorCode::kRedirectRefused));
    target = std::move(next);
  }
}

Result<EventMessage, NetError> EventSocket::read() {
  return impl_->channel->read();
}

void EventSocket::cancel() {
  impl_->channel->cancel();
}

void EventSocket::close_without_code() {
  impl_->channel->close_without_code();
}

}  // namespace qm::core::net
