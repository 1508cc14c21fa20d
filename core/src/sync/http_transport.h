// core/src/sync/http_transport.h — one HTTP exchange over libcurl: time-outs per phase, a cap on
// the answer body, same-origin redirects only. Keeps curl out of every other file.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "qm/core/result.h"
#include "qm/core/sync/sync_client.h"

namespace qm::core::sync {

struct HttpHeader {
  std::string name;
  std::string value;
};

struct HttpCall {
  HttpMethod method = HttpMethod::kGet;
  std::string url;
  std::vector<HttpHeader> headers;
  bool has_body = false;
  std::span<const std::uint8_t> body;        // not copied: must outlive the call
  std::chrono::milliseconds timeout{60000};  // applied to the head and again to the body
  std::size_t max_body = 0;                  // answers above this many bytes are refused
};

struct HttpAnswer {
  std::uint16_t status = 0;
  std::vector<std::uint8_t> body;
  std::string redirect_url;  // the absolute Location of a 3xx answer, when it has one
};

struct HttpFailure {
  enum class Phase : std::uint8_t {
    kHead,  // nothing usable arrived: connection, TLS, time-out, redirect refused
    kBody,  // the head arrived (status is set) but the body could not be read
  };
  Phase phase = Phase::kHead;
  std::uint16_t status = 0;
  bool timed_out = false;
  bool too_large = false;
  std::string text;  // the innermost cause, as the OS or the TLS layer words it
};

struct HttpSettings {
  std::string user_agent;
  std::chrono::milliseconds connect_timeout{10000};
  int max_redirects = 10;
};

// The connection pool and settings shared by all copies of one client. Thread-safe.
class HttpTransport {
 public:
  // Fails with libcurl's description when the library or its handles cannot be set up.
  static Result<std::shared_ptr<HttpTransport>, std::string> make(HttpSettings settings);
  ~HttpTransport();
  HttpTransport(const HttpTransport&) = delete;
  HttpTransport& operator=(const HttpTransport&) = delete;

  // Sends the call and reads the whole answer. Redirects are followed only within the same
  // scheme, host and port; 301, 302 and 303 continue as GET without body.
  Result<HttpAnswer, HttpFailure> perform(const HttpCall& call) const;

 private:
  struct Impl;
  explicit HttpTransport(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace qm::core::sync
