/*
 * Runs an HTTPS server on a free loopback port, which answers with what the test's handler returns
 * and records each request it reads. One thread accepts connections and starts a thread per
 * connection, which reads requests in a loop, calls the handler and writes the answer through
 * Beast, or by hand when it is to be chunked, cut in pieces or stalled. The recorded requests and
 * open descriptors are shared under one mutex. Stopping sets a flag, wakes the waiting threads and
 * shuts the sockets, so that the blocking calls return and the threads can be joined.
 */
#include "qm/testing/https_server.h"

#include <sys/socket.h>

#include <strings.h>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace qm::test {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

bool same_name(std::string_view a, std::string_view b) {
  // The sizes are compared first because a string_view need not end in a zero byte; strncasecmp
  // then stays within both.
  return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

bool is_streamed(const ServedResponse& r) {
  return r.chunked || r.piece > 0 || r.stall_after.has_value();
}

}  // namespace

std::string test_cert_dir() {
  return QM_TEST_CERTS;
}

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (same_name(n, name))
      return v;
  }
  // An absent header and one with an empty value both give an empty string; has_header tells them
  // apart.
  return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& h) { return same_name(h.first, name); });
}

struct HttpsTestServer::Impl {
  using Stream = asio::ssl::stream<tcp::socket>;

  explicit Impl(Handler h) : handler(std::move(h)), ssl(asio::ssl::context::tls_server) {
    ssl.use_certificate_chain_file(test_cert_dir() + "/server.pem");
    ssl.use_private_key_file(test_cert_dir() + "/server.key", asio::ssl::context::pem);
    acceptor.open(tcp::v4());
    // Port 0 lets the system choose a free one, so servers can run side by side; the constructor
    // reads the number back from the acceptor.
    acceptor.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor.listen();
  }

  void accept_loop() {
    while (!stopping) {
      tcp::socket socket(io);
      beast::error_code ec;
      acceptor.accept(socket, ec);
      if (ec || stopping)
        return;
      // The lock is held until the thread is stored. The descriptor goes into the list before the
      // socket is moved away and before serve can run, so serve's Forget always finds it there to
      // erase.
      std::lock_guard lock(mutex);
      sockets.push_back(socket.native_handle());
      connections.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  // Waits until the time has passed or the server stops; answers false when it stopped.
  bool wait(std::optional<std::chrono::milliseconds> time) {
    // The destructor sets the flag under this same mutex, so a stop cannot slip in between the
    // check of the flag and the sleep and be missed.
    std::unique_lock lock(mutex);
    if (time)
      wake.wait_for(lock, *time, [this] { return stopping.load(); });
    else
      wake.wait(lock, [this] { return stopping.load(); });
    return !stopping;
  }

  bool write_raw(Stream& stream, std::string_view bytes) {
    beast::error_code ec;
    asio::write(stream, asio::buffer(bytes.data(), bytes.size()), ec);
    return !ec;
  }

  // The answer written by hand, for the streaming plays; the connection closes after it.
  void write_streamed(Stream& stream, const ServedResponse& served) {
    std::string head =
        "HTTP/1.1 " + std::to_string(served.status) + " " +
        std::string(http::obsolete_reason(static_cast<http::status>(served.status))) + "\r\n";
    // A Content-Length from the handler is sent as it stands, even if it differs from the body's
    // size, so a test can announce more bytes than will come.
    bool has_length = false;
    for (const auto& [name, value] : served.headers) {
      has_length = has_length || same_name(name, "Content-Length");
      head += name + ": " + value + "\r\n";
    }
    if (served.chunked)
      head += "Transfer-Encoding: chunked\r\n";
    else if (!has_length)
      head += "Content-Length: " + std::to_string(served.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    if (!write_raw(stream, head))
      return;
    // Without a piece size the whole body is one piece.
    const std::size_t piece = served.piece > 0 ? served.piece : served.body.size();
    for (std::size_t at = 0; at < served.body.size();) {
      // With a body of 10, pieces of 4 and a stall after 6, the loop sends 4 bytes, then 2, and
      // then holds the connection open until the server stops. A stall point at or past the body's
      // end is never reached, and one of 0 sends just the head.
      if (served.stall_after && at >= *served.stall_after) {
        wait(std::nullopt);
        return;
      }
      std::size_t n = std::min(piece, served.body.size() - at);
      if (served.stall_after && at < *served.stall_after)
        n = std::min(n, *served.stall_after - at);
      const std::string_view part(served.body.data() + at, n);
      std::string framed;
      if (served.chunked) {
        char size[32];
        // A chunk starts with its size in hexadecimal: 26 bytes give "1a".
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        framed = std::string(size) + std::string(part) + "\r\n";
      }
      if (!write_raw(stream, served.chunked ? std::string_view(framed) : part))
        return;
      at += n;
      // The pause falls between pieces, not after the last one.
      if (at < served.body.size() && served.pause.count() > 0 && !wait(served.pause))
        return;
    }
    // A chunk of size zero ends a chunked body.
    if (served.chunked)
      write_raw(stream, "0\r\n\r\n");
    beast::error_code ec;
    stream.shutdown(ec);
  }

  void serve(tcp::socket socket) {
    // Read before the move, which leaves the socket without its descriptor.
    const int fd = socket.native_handle();
    Stream stream(std::move(socket), ssl);
    // Forgets the descriptor before the stream closes it, so a reused number is never shut.
    struct Forget {
      Impl* impl;
      int fd;
      ~Forget() {
        std::lock_guard lock(impl->mutex);
        std::erase(impl->sockets, fd);
      }
    } forget{this, fd};
    beast::error_code ec;
    stream.handshake(asio::ssl::stream_base::server, ec);
    if (ec)
      return;  // a client that refused our certificate
    // Lives across the loop because a read may take in bytes of the next request, which the next
    // turn needs.
    beast::flat_buffer buffer;
    while (!stopping) {
      http::request<http::string_body> request;
      http::read(stream, buffer, request, ec);
      if (ec)
        return;
      RecordedRequest recorded{
          std::string(request.method_string()), std::string(request.target()), {}};
      for (const auto& field : request)
        recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      {
        // Recorded before the answer is made, so a client that has its answer finds the request in
        // requests().
        std::lock_guard lock(mutex);
        recorded_requests.push_back(recorded);
      }
      // Called without the lock on the connection's own thread, so a handler that keeps state must
      // expect calls from several connections at once.
      const ServedResponse served = handler(recorded);
      if (served.delay.count() > 0 && !wait(served.delay))
        return;
      if (is_streamed(served)) {
        write_streamed(stream, served);
        return;
      }
      http::response<http::string_body> response{static_cast<http::status>(served.status), 11};
      // set replaces a field of the same name, so of repeated headers the last one stays;
      // write_streamed sends them all.
      for (const auto& [name, value] : served.headers)
        response.set(name, value);
      response.body() = served.body;
      // Sets the length from the body, so it has to come after the body is filled in.
      response.prepare_payload();
      response.keep_alive(request.keep_alive());
      http::write(stream, response, ec);
      if (ec || !request.keep_alive())
        return;
    }
  }

  Handler handler;
  asio::io_context io;
  asio::ssl::context ssl;
  // Built from io, so it must stay declared after it.
  tcp::acceptor acceptor{io};
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::vector<RecordedRequest> recorded_requests;
  std::vector<int> sockets;
  std::vector<std::thread> connections;
  std::thread acceptor_thread;
};

HttpsTestServer::HttpsTestServer(Handler handler)
    : impl_(std::make_unique<Impl>(std::move(handler))) {
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->acceptor_thread = std::thread([this] { impl_->accept_loop(); });
}

HttpsTestServer::~HttpsTestServer() {
  {
    // The order matters. The flag comes first, so that woken threads see it; then the accepting
    // thread is joined, after which neither list can gain an entry; only then are the open
    // connections shut and their threads joined.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  impl_->acceptor_thread.join();
  {
    std::lock_guard lock(impl_->mutex);
    // Ends reads and writes that still block; the descriptors are closed by the streams that own
    // them.
    for (const int fd : impl_->sockets)
      ::shutdown(fd, SHUT_RDWR);
  }
  for (auto& t : impl_->connections)
    t.join();
}

std::string HttpsTestServer::url(std::string_view path) const {
  return "https://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

std::vector<RecordedRequest> HttpsTestServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded_requests;
}

// Builds rules in the form of curl's connect-to option, host:port:host:port, so that requests for
// the given hosts on port 443 reach this server while their URLs stay as they are.
std::vector<std::string> HttpsTestServer::connect_to_rules(
    std::span<const std::string_view> hosts) const {
  std::vector<std::string> rules;
  for (const std::string_view host : hosts)
    rules.push_back(std::string(host) + ":443:127.0.0.1:" + std::to_string(port_));
  return rules;
}

}  // namespace qm::test
