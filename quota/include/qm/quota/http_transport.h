// quota/http_transport.h — the transport beneath the quota HTTP layer: one GET, its answer or its
// failure. The production transport is the program's HTTPS client (https_transport.h); tests may
// script their own.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "qm/core/result.h"
#include "qm/core/util/secret.h"

namespace qm::quota {

// A request header. The value may hold a token, so it lives in a zeroing buffer.
struct HttpHeader {
  std::string name;
  SecretString value;
};

struct HttpGet {
  std::string_view url;
  // Sent in this order, after nothing else of ours.
  std::span<const HttpHeader> headers;
  std::string_view user_agent;
  std::chrono::milliseconds connect_timeout{0};
  // Bounds the whole exchange, from connecting to the last byte of the body.
  std::chrono::milliseconds timeout{0};
};

// An answer with any status; the body as received, not yet checked as text.
struct HttpReply {
  std::uint16_t status = 0;
  std::string body;
};

// A request that got no answer.
struct TransportFailure {
  bool timed_out = false;
  // The description of the innermost cause (the system's text of a refused connection, the TLS
  // library's text of a failed verification); never holds a header value.
  std::string description;
};

// One reading's connection state. Used by one thread at a time.
class HttpTransport {
 public:
  virtual ~HttpTransport() = default;
  // Sends one GET and reads the whole answer, or reports why it could not.
  virtual Result<HttpReply, TransportFailure> get(const HttpGet& request) = 0;
};

// Makes the transport of one reading.
class HttpTransportFactory {
 public:
  virtual ~HttpTransportFactory() = default;
  // A fresh transport; fails with the client's description when it cannot be built.
  virtual Result<std::unique_ptr<HttpTransport>, TransportFailure> create() = 0;
};

}  // namespace qm::quota
