// Test support: a small HTTPS server on 127.0.0.1 with its own throw-away CA, answering each
// request through a handler and recording what it received.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qm::gitops::testing {

struct ReceivedRequest {
  std::string method;
  std::string target;                          // path and raw query
  std::map<std::string, std::string> headers;  // names in lower case
};

struct CannedResponse {
  int status = 200;
  std::string body;
  std::vector<std::string> headers;  // "Name: value"
};

class HttpsFixture {
 public:
  using Handler = std::function<CannedResponse(const ReceivedRequest&)>;

  // Creates a CA and a certificate for the given DNS names (127.0.0.1 is always included) in
  // `dir`, and starts serving. Check ok() before use.
  HttpsFixture(const std::filesystem::path& dir, const std::vector<std::string>& names,
               Handler handler);
  ~HttpsFixture();

  bool ok() const { return ok_; }
  std::uint16_t port() const { return port_; }
  std::filesystem::path ca_file() const { return ca_; }
  std::vector<ReceivedRequest> requests();

 private:
  void serve();
  void handle(int fd);

  Handler handler_;
  std::filesystem::path ca_;
  void* ctx_ = nullptr;
  int listener_ = -1;
  std::uint16_t port_ = 0;
  bool ok_ = false;
  std::mutex mutex_;
  std::vector<ReceivedRequest> requests_;
  std::thread thread_;
};

}  // namespace qm::gitops::testing
