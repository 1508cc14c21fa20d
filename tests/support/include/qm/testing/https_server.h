// qm/testing/https_server.h — an HTTPS server on loopback for tests of our HTTPS clients: it
// answers every request with a handler the test gives, records each request (method, target,
// headers in order), and can play slow, chunked or stalling servers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qm::test {

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;

  // The value of the first header of that name (case-insensitive); empty when absent.
  std::string header(std::string_view name) const;
  bool has_header(std::string_view name) const;
};

struct ServedResponse {
  ServedResponse() = default;
  ServedResponse(unsigned s, std::string b, std::vector<std::pair<std::string, std::string>> h = {},
                 std::chrono::milliseconds d = std::chrono::milliseconds(0))
      : status(s), body(std::move(b)), headers(std::move(h)), delay(d) {}

  unsigned status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  // Waited before the answer is sent, to play a slow server.
  std::chrono::milliseconds delay{0};

  // Streaming: the body in chunked transfer coding, without a Content-Length.
  bool chunked = false;
  // The body written in pieces of this many bytes (0: at once), with the pause between them.
  std::size_t piece = 0;
  std::chrono::milliseconds pause{0};
  // After this many body bytes the server holds the connection open, silent, until it stops.
  std::optional<std::size_t> stall_after;
};

// The folder holding ca.pem, other-ca.pem, server.pem and server.key; the server certificate
// names 127.0.0.1, localhost and the fixed hosts of the programs under test.
std::string test_cert_dir();

class HttpsTestServer {
 public:
  using Handler = std::function<ServedResponse(const RecordedRequest&)>;

  explicit HttpsTestServer(Handler handler);
  HttpsTestServer(const HttpsTestServer&) = delete;
  HttpsTestServer& operator=(const HttpsTestServer&) = delete;
  ~HttpsTestServer();

  std::uint16_t port() const { return port_; }
  // "https://127.0.0.1:<port><path>".
  std::string url(std::string_view path) const;
  std::vector<RecordedRequest> requests() const;
  // libcurl connect-to rules mapping each host's port 443 to this server.
  std::vector<std::string> connect_to_rules(std::span<const std::string_view> hosts) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace qm::test
