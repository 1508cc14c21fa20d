// core/sync/sync_client.h — the blocking HTTP client of the account server: building requests,
// sending them, and classifying the answers into records, nothing, raw bytes or a SyncError.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/json/json_read_error.h"
#include "qm/core/net/http_client.h"
#include "qm/core/result.h"
#include "qm/core/sync/sync_error.h"
#include "qm/core/util/secret.h"

namespace qm::core::sync {

using net::HttpMethod;

// Time-outs and answer limits of a client. The defaults are the program's; tests shorten them.
struct SyncClientOptions {
  std::chrono::milliseconds connect_timeout{10'000};
  // Applied once to sending and receiving the answer head, and once more to reading the body.
  std::chrono::milliseconds request_timeout{60'000};
  std::chrono::milliseconds blob_timeout{300'000};
  // Larger answers are refused as unreadable before they fill memory.
  std::size_t max_record_bytes = std::size_t{256} << 20;
  std::size_t max_blob_bytes = std::size_t{16} << 20;
};

// Reads a whole answer body as a record; fails with the reader's own description.
template <class T>
using RecordReader = Result<T, JsonReadError> (*)(std::string_view body);

class ApiRequest;

// The account-server client: the normalised base URL, the device token when one is known, and
// one HTTP connection pool shared by all copies. Holds no lock; copies may be used on any thread.
class SyncClient {
 public:
  // Builds the HTTP layer and stores normalise_server_url(server_url) as the base URL; no token.
  // The URL itself is checked by the first request. Fails with Network when the HTTP layer
  // cannot be set up.
  static SyncResult<SyncClient> make(std::string_view server_url, SyncClientOptions options = {});

  // The same client (sharing the pool) carrying the given device token.
  SyncClient with_token(std::string_view token) const;

  const std::string& base_url() const { return base_url_; }
  bool has_token() const { return token_ != nullptr; }
  const SyncClientOptions& options() const { return options_; }

  // The realtime channel's websocket URL of this client's server.
  std::string events_url() const;

  // Starts a request: base URL followed directly by the path (which begins with "/" and may
  // carry a query), with "Authorization: Bearer <token>" when the client holds a token.
  ApiRequest request(HttpMethod method, std::string_view path) const;

 private:
  SyncClient() = default;
  friend class ApiRequest;

  std::string base_url_;
  std::shared_ptr<const SecretString> token_;
  std::shared_ptr<const net::HttpClient> http_;
  SyncClientOptions options_;
};

// One request under construction. Exactly one of the send functions ends it.
class ApiRequest {
 public:
  // A JSON body with "content-type: application/json". The text is wiped after sending.
  ApiRequest& json_body(SecretString body);
  ApiRequest& json_body(std::string body);
  // A raw body with the given content type; the bytes are referenced, not copied, and must
  // outlive the send.
  ApiRequest& raw_body(std::span<const std::uint8_t> bytes, std::string content_type);
  // An extra header; a value holding a control character fails the send with Network.
  ApiRequest& header(std::string name, std::string value);
  ApiRequest& timeout(std::chrono::milliseconds timeout);

  // Sends and reads the 2xx answer as a record. A 204 answer is read from the JSON text null
  // (failing with the reader's own text); any other unreadable body fails with Network
  // "响应格式不正确：error decoding response body". Statuses outside 200..299 give Server.
  template <class T>
  SyncResult<T> send_json(RecordReader<T> read);
  // Sends and expects no record: 204 with any body, or a 2xx body that is the JSON text null.
  SyncResult<void> send_unit();
  // Sends and returns the whole 2xx body as bytes (204 or an empty body give no bytes). A
  // failure while reading the body is a transport failure.
  SyncResult<std::vector<std::uint8_t>> send_raw();

 private:
  friend class SyncClient;
  struct Answer {
    bool no_content = false;
    std::vector<std::uint8_t> body;
  };
  enum class Expect : std::uint8_t { kRecord, kRaw };
  ApiRequest(const SyncClient& client, HttpMethod method, std::string url);
  SyncResult<Answer> exchange(Expect expect);
  static SyncError malformed();

  std::shared_ptr<const net::HttpClient> http_;
  SyncClientOptions options_;
  HttpMethod method_;
  std::string url_;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool has_body_ = false;
  SecretBytes owned_body_;
  std::span<const std::uint8_t> body_;
  std::chrono::milliseconds timeout_;
};

template <class T>
SyncResult<T> ApiRequest::send_json(RecordReader<T> read) {
  QM_TRY_ASSIGN(Answer answer, exchange(Expect::kRecord));
  if (answer.no_content) {
    auto record = read("null");
    if (!record.ok())
      return SyncError::network(record.error().message());
    return std::move(record).value();
  }
  const std::string_view text(reinterpret_cast<const char*>(answer.body.data()),
                              answer.body.size());
  auto record = read(text);
  if (!record.ok())
    return malformed();
  return std::move(record).value();
}

// True when the text can be placed into a request path as an identifier: 1 to 128 characters of
// [A-Za-z0-9_-]. Anything else could change which resource a request addresses.
bool is_path_identifier(std::string_view id);

}  // namespace qm::core::sync
