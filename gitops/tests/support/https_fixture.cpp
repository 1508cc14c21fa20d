// Test support: the HTTPS fixture over OpenSSL.
#include "support/https_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>

#include "qm/core/util/text.h"
#include "support/test_env.h"

namespace qm::gitops::testing {

namespace fs = std::filesystem;

namespace {

// The phrase is for readers of a trace only; HTTP clients go by the number, so a status not listed
// here still works.
std::string reason(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 302:
      return "Found";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 429:
      return "Too Many Requests";
    default:
      return "Status";
  }
}

}  // namespace

// Builds certificates, TLS context and listener in that order and starts the thread last. Each
// failure returns early without setting ok_, which is why tests assert ok() before using the port.
HttpsFixture::HttpsFixture(const fs::path& dir, const std::vector<std::string>& names,
                           Handler handler)
    : handler_(std::move(handler)) {
  // A client that gives up mid-answer (body cap, refused certificate) must not kill the test.
  std::signal(SIGPIPE, SIG_IGN);
  fs::create_directories(dir);
  ca_ = dir / "ca.pem";
  std::string san = "IP:127.0.0.1";
  for (const auto& n : names)
    san += ",DNS:" + n;
  // Must exist before the signing command below reads it; the names reach the certificate only
  // through this file.
  write_file(dir / "ext.cnf", "subjectAltName=" + san + "\n");
  const std::string d = dir.string();
  // Makes a self-signed CA, then a server key with its request, then the server certificate signed
  // by that CA. Each step reads files of the one before, and || stops at the first failure. The
  // paths stand in single quotes, so dir must not contain one.
  if (!shell_ok(
          "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 -subj "
          "/CN=qm-test-ca -keyout '" +
          d + "/ca.key' -out '" + d + "/ca.pem'") ||
      !shell_ok(
          "openssl req -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -subj /CN=localhost "
          "-keyout '" +
          d + "/srv.key' -out '" + d + "/srv.csr'") ||
      !shell_ok("openssl x509 -req -in '" + d + "/srv.csr' -CA '" + d + "/ca.pem' -CAkey '" + d +
                "/ca.key' -CAcreateserial -days 2 -extfile '" + d + "/ext.cnf' -out '" + d +
                "/srv.pem'")) {
    return;
  }
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  if (ctx == nullptr ||
      SSL_CTX_use_certificate_file(ctx, (d + "/srv.pem").c_str(), SSL_FILETYPE_PEM) != 1 ||
      SSL_CTX_use_PrivateKey_file(ctx, (d + "/srv.key").c_str(), SSL_FILETYPE_PEM) != 1) {
    SSL_CTX_free(ctx);
    return;
  }
  // Stored only once certificate and key are loaded; from here on the destructor frees it.
  ctx_ = ctx;
  listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  // Loopback only. The port was left at 0, so the system picks a free one, and getsockname reads
  // it back below.
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(listener_, 16) != 0) {
    return;
  }
  socklen_t len = sizeof addr;
  ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len);
  port_ = ntohs(addr.sin_port);
  ok_ = true;
  // serve() uses listener_ and ctx_ without a lock, so both have to be final before the thread
  // starts.
  thread_ = std::thread([this] { serve(); });
}

HttpsFixture::~HttpsFixture() {
  // Shutting the socket down wakes the thread blocked in accept4. Closing comes after the join, as
  // the descriptor number could otherwise be reused while the thread still holds it. The context
  // goes last because handle() uses it.
  if (listener_ >= 0)
    ::shutdown(listener_, SHUT_RDWR);
  if (thread_.joinable())
    thread_.join();
  if (listener_ >= 0)
    ::close(listener_);
  SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

std::vector<ReceivedRequest> HttpsFixture::requests() {
  // Returns a copy made under the lock, since the server thread may add a request at the same
  // time.
  std::lock_guard lock(mutex_);
  return requests_;
}

void HttpsFixture::serve() {
  for (;;) {
    int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // A failed accept ends the thread, and this is how the destructor's shutdown stops it.
    if (fd < 0)
      return;
    handle(fd);
    ::close(fd);
  }
}

// One request per connection; the answer closes it.
void HttpsFixture::handle(int fd) {
  SSL* ssl = SSL_new(static_cast<SSL_CTX*>(ctx_));
  SSL_set_fd(ssl, fd);
  // A client that refuses the certificate ends here, so it leaves no entry in requests_.
  if (SSL_accept(ssl) != 1) {
    SSL_free(ssl);
    return;
  }
  std::string in;
  char buf[4096];
  // Reads up to the blank line after the headers. A request body is not waited for.
  while (in.find("\r\n\r\n") == std::string::npos) {
    int n = SSL_read(ssl, buf, sizeof buf);
    if (n <= 0)
      break;
    in.append(buf, static_cast<std::size_t>(n));
  }
  ReceivedRequest req;
  std::size_t line_end = in.find("\r\n");
  const std::string first = in.substr(0, line_end);
  req.method = first.substr(0, first.find(' '));
  // The target lies between the first and the last blank: in "GET /a?x=1 HTTP/1.1" it starts at 4
  // and is 10 - 4 = 6 characters long.
  const std::size_t t0 = first.find(' ') + 1;
  req.target = first.substr(t0, first.rfind(' ') - t0);
  std::size_t pos = line_end + 2;
  while (pos < in.size()) {
    std::size_t e = in.find("\r\n", pos);
    // A line end right at pos is the blank line that closes the headers.
    if (e == std::string::npos || e == pos)
      break;
    const std::string h = in.substr(pos, e - pos);
    const std::size_t colon = h.find(':');
    if (colon != std::string::npos) {
      // "Host: git.test" is stored as "host" with the value "git.test". A header sent twice keeps
      // its last value.
      req.headers[ascii_lower(h.substr(0, colon))] = h.substr(h.find_first_not_of(' ', colon + 1));
    }
    pos = e + 2;
  }
  {
    // Recorded before the answer goes out, so a client that has its response can already find the
    // request. The lock is released before the handler runs.
    std::lock_guard lock(mutex_);
    requests_.push_back(req);
  }
  const CannedResponse r = handler_(req);
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  for (const auto& h : r.headers)
    out += h + "\r\n";
  // The length tells the client where the body ends, and the close header keeps it from reusing a
  // connection that serves one request.
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
  out += r.body;
  SSL_write(ssl, out.data(), static_cast<int>(out.size()));
  SSL_shutdown(ssl);
  SSL_free(ssl);
}

}  // namespace qm::gitops::testing
