// TLS of the account-server client against a real TLS peer, openssl s_server: certificates are
// checked against the trusted roots and the host name, and nothing lets a bad one pass, for
// requests and the realtime websocket alike.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "qm/core/net/event_socket.h"
#include "qm/core/sync/server_url.h"
#include "qm/core/sync/sync_client.h"
#include "qm/testing/temp_dir.h"

extern char** environ;

namespace qm::core::sync {
namespace {

namespace fs = std::filesystem;

// Returns the child's pid without waiting for it, or -1 if it could not be spawned; the caller has
// to reap it with waitpid. The arguments are taken by value because argv points into their
// buffers.
int run(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (auto& a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0)
    return -1;
  return pid;
}

// Binding to port 0 lets the kernel pick an unused port, which getsockname then reads back. The
// socket is closed again so that the server can bind the same number.
std::uint16_t free_port() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  close(fd);
  return ntohs(addr.sin_port);
}

bool accepts(std::uint16_t port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(port);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

// A TLS server with a fresh self-signed certificate for the given names.
class TlsPeer {
 public:
  explicit TlsPeer(const std::string& alt_names) {
    dir_ = qm::test::make_temp_dir("tls");
    const int gen = run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                         "ec_paramgen_curve:prime256v1", "-nodes", "-days", "1", "-subj",
                         "/CN=quivermarsh-test", "-addext", "subjectAltName=" + alt_names,
                         "-keyout", (dir_ / "key.pem").string(), "-out", cert().string()});
    // The server loads the key and certificate at startup, so the generator must have exited
    // before it is launched.
    int status = 0;
    waitpid(gen, &status, 0);
    port_ = free_port();
    // With -www the server answers a request with an HTML page. The polling below makes up to 200
    // tries 10 ms apart, so it gives up after roughly two seconds.
    pid_ = run({"openssl", "s_server", "-quiet", "-www", "-accept",
                "127.0.0.1:" + std::to_string(port_), "-cert", cert().string(), "-key",
                (dir_ / "key.pem").string()});
    // Waiting for a real program to start listening; there is no clock to move here.
    for (int i = 0; i < 200 && !accepts(port_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // The server is reaped before its folder is removed, so no process still uses the files and no
  // zombie is left.
  ~TlsPeer() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
    fs::remove_all(dir_);
  }
  // Being self-signed, this file serves both as the server's certificate and as the root to trust.
  fs::path cert() const { return dir_ / "cert.pem"; }
  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  fs::path dir_;
  std::uint16_t port_ = 0;
  pid_t pid_ = 0;
};

SyncResult<void> get(const std::string& url) {
  return SyncClient::make(url).value().request(HttpMethod::kGet, "/v1/devices").send_unit();
}

TEST(SyncTls, CertificatesAreChecked) {
  const TlsPeer right("IP:127.0.0.1");
  const TlsPeer wrong_name("DNS:elsewhere.example");
  // A value inherited from the environment could otherwise change which roots are trusted.
  unsetenv("SSL_CERT_FILE");
  auto untrusted = get(right.url());
  ASSERT_FALSE(untrusted.ok());
  EXPECT_EQ(untrusted.error().kind(), SyncError::Kind::kNetwork);
  EXPECT_FALSE(untrusted.error().text().starts_with("响应格式不正确"));

  // Trusted through SSL_CERT_FILE, the handshake succeeds and the peer's HTML status page is
  // what fails to read.
  setenv("SSL_CERT_FILE", right.cert().c_str(), 1);
  auto trusted = get(right.url());
  ASSERT_FALSE(trusted.ok());
  EXPECT_TRUE(trusted.error().text().starts_with("响应格式不正确")) << trusted.error().text();

  // The certificate is now its own trusted root, so only the name is wrong: it says
  // elsewhere.example while the URL says 127.0.0.1.
  setenv("SSL_CERT_FILE", wrong_name.cert().c_str(), 1);
  auto mismatch = get(wrong_name.url());
  ASSERT_FALSE(mismatch.ok());
  EXPECT_FALSE(mismatch.error().text().starts_with("响应格式不正确")) << mismatch.error().text();
  unsetenv("SSL_CERT_FILE");
}

TEST(SyncTls, TheRealtimeChannelChecksCertificatesAlike) {
  const TlsPeer right("IP:127.0.0.1");
  const TlsPeer wrong_name("DNS:elsewhere.example");
  auto open = [](const TlsPeer& peer) {
    return net::EventSocket::open(events_url(peer.url()), "token", {});
  };
  unsetenv("SSL_CERT_FILE");
  auto untrusted = open(right);
  ASSERT_FALSE(untrusted.ok());
  // kTls means the handshake itself was refused; kTransfer, expected below once the root is
  // trusted, means it was passed and the upgrade failed.
  EXPECT_EQ(untrusted.error().code, net::NetErrorCode::kTls);

  // Trusted, the handshake succeeds and the peer's status page is no upgrade.
  setenv("SSL_CERT_FILE", right.cert().c_str(), 1);
  auto trusted = open(right);
  ASSERT_FALSE(trusted.ok());
  EXPECT_EQ(trusted.error().code, net::NetErrorCode::kTransfer) << trusted.error().cause;

  setenv("SSL_CERT_FILE", wrong_name.cert().c_str(), 1);
  auto mismatch = open(wrong_name);
  ASSERT_FALSE(mismatch.ok());
  EXPECT_EQ(mismatch.error().code, net::NetErrorCode::kTls);
  unsetenv("SSL_CERT_FILE");
}

}  // namespace
}  // namespace qm::core::sync
