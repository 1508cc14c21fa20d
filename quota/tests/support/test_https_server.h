// An HTTPS server on loopback for the quota tests: it answers every request with a handler the
// test gives and records each request (method, target, headers in order).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qm::quota::testing {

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
  // Waited before the answer is sent, to play a slow provider.
  std::chrono::milliseconds delay{0};
};

// The folder holding ca.pem, other-ca.pem, server.pem and server.key.
std::string test_cert_dir();

class TestHttpsServer {
 public:
  using Handler = std::function<ServedResponse(const RecordedRequest&)>;

  explicit TestHttpsServer(Handler handler);
  TestHttpsServer(const TestHttpsServer&) = delete;
  TestHttpsServer& operator=(const TestHttpsServer&) = delete;
  ~TestHttpsServer();

  std::uint16_t port() const { return port_; }
  std::vector<RecordedRequest> requests() const;
  // libcurl connect-to rules mapping every provider host's port 443 to this server.
  std::vector<std::string> connect_to_rules() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
  std::uint16_t port_ = 0;
};

}  // namespace qm::quota::testing
