/*
 * Runs an HTTPS server on a loopback port, with one thread accepting and one more per connection.
 * A connection thread reads a request, records it, asks the handler for the answer and writes it,
 * repeating while the client keeps the connection alive. The request list and the open descriptors
 * are shared under one mutex. Teardown sets the stop flag, ends the accept thread, then shuts down
 * and joins the connections, in that order.
 */
#include "support/test_https_server.h"

#include <sys/socket.h>

#include <strings.h>
#include <condition_variable>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "qm/quota/provider_hosts.h"

namespace qm::quota::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

}  // namespace

std::string test_cert_dir() {
  return QM_QUOTA_TEST_CERTS;
}

std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0)
      return v;
  }
  return {};
}

bool RecordedRequest::has_header(std::string_view name) const {
  for (const auto& [n, v] : headers) {
    if (n.size() == name.size() && ::strncasecmp(n.data(), name.data(), n.size()) == 0)
      return true;
  }
  return false;
}

struct TestHttpsServer::Impl {
  explicit Impl(Handler h) : handler(std::move(h)), ssl(asio::ssl::context::tls_server) {
    ssl.use_certificate_chain_file(test_cert_dir() + "/server.pem");
    ssl.use_private_key_file(test_cert_dir() + "/server.key", asio::ssl::context::pem);
    acceptor.open(tcp::v4());
    // Port 0 lets the system pick a free port, which the server's constructor reads back.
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
      std::lock_guard lock(mutex);
      // Listed before its thread starts, so the destructor can find and shut down a connection
      // that is still being served.
      sockets.push_back(socket.native_handle());
      connections.emplace_back([this, s = std::move(socket)]() mutable { serve(std::move(s)); });
    }
  }

  void serve(tcp::socket socket) {
    const int fd = socket.native_handle();
    asio::ssl::stream<tcp::socket> stream(std::move(socket), ssl);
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
    // Kept across requests: a read may already have taken in bytes of the next one.
    beast::flat_buffer buffer;
    while (!stopping) {
      http::request<http::string_body> request;
      http::read(stream, buffer, request, ec);
      if (ec)
        return;
      RecordedRequest recorded{
          std::string(request.method_string()), std::string(request.target()), {}};
      for (const auto& field : request) {
        recorded.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      }
      {
        std::lock_guard lock(mutex);
        recorded_requests.push_back(recorded);
      }
      // Called without the mutex, so the handler may block; several connections can call it at
      // once.
      const ServedResponse served = handler(recorded);
      if (served.delay.count() > 0) {
        std::unique_lock lock(mutex);
        // Waits on the condition rather than sleeping, so the destructor can cut a long delay
        // short.
        wake.wait_for(lock, served.delay, [this] { return stopping.load(); });
        if (stopping)
          return;
      }
      http::response<http::string_body> response{static_cast<http::status>(served.status), 11};
      // set replaces an earlier field of the same name, so the last of two duplicates is sent.
      for (const auto& [name, value] : served.headers)
        response.set(name, value);
      response.body() = served.body;
      // Derives Content-Length from the body, so it must follow the body's assignment.
      response.prepare_payload();
      response.keep_alive(request.keep_alive());
      http::write(stream, response, ec);
      if (ec || !request.keep_alive())
        return;
    }
  }

  Handler handler;
  // Declared before the acceptor, which is built on it and must be destroyed first.
  asio::io_context io;
  asio::ssl::context ssl;
  tcp::acceptor acceptor{io};
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  std::condition_variable wake;
  std::vector<RecordedRequest> recorded_requests;
  std::vector<int> sockets;
  std::vector<std::thread> connections;
  std::thread acceptor_thread;
};

TestHttpsServer::TestHttpsServer(Handler handler)
    : impl_(std::make_unique<Impl>(std::move(handler))) {
  port_ = impl_->acceptor.local_endpoint().port();
  impl_->acceptor_thread = std::thread([this] { impl_->accept_loop(); });
}

TestHttpsServer::~TestHttpsServer() {
  {
    // The flag changes under the mutex so that a waiter cannot check it, miss the notification and
    // then sleep out its delay.
    std::lock_guard lock(impl_->mutex);
    impl_->stopping = true;
  }
  impl_->wake.notify_all();
  ::shutdown(impl_->acceptor.native_handle(), SHUT_RDWR);
  // After this join nothing adds to sockets or connections, so the loops below see them all.
  impl_->acceptor_thread.join();
  {
    std::lock_guard lock(impl_->mutex);
    for (const int fd : impl_->sockets)
      ::shutdown(fd, SHUT_RDWR);
  }
  // The mutex must be free here: each ending thread takes it to forget its descriptor.
  for (auto& t : impl_->connections)
    t.join();
}

std::vector<RecordedRequest> TestHttpsServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->recorded_requests;
}

std::vector<std::string> TestHttpsServer::connect_to_rules() const {
  std::vector<std::string> rules;
  for (const std::string_view host :
       {kAnthropicApiHost, kChatgptBackendHost, kOpencodeHost, kKimiCodeHostCn, kKimiCodeHostIntl,
        kGlmHostCn, kGlmHostIntl, kDeepseekApiHost, std::string_view("kimi.example.test"),
        std::string_view("localhost")}) {
    // With port_ at 40000, the rule for localhost sends its port 443 to local port 40000; libcurl
    // still uses the original host name for TLS.
    rules.push_back(std::string(host) + ":443:127.0.0.1:" + std::to_string(port_));
  }
  return rules;
}

}  // namespace qm::quota::testing
