// quota/https_transport.cpp — HttpTransport over the program's HTTPS client: https only, no
// redirects followed, answers capped in size.
#include "qm/quota/https_transport.h"

#include <optional>
#include <vector>

#include "qm/core/net/http_client.h"

namespace qm::quota {
namespace {

using core::net::HttpClient;
using core::net::NetErrorCode;

constexpr std::string_view kTooLarge = "返回的数据太大，已中止读取";

// Keeps one HTTP client between requests and builds it only when the first request arrives.
class HttpsTransport final : public HttpTransport {
 public:
  explicit HttpsTransport(HttpsOptions options) : options_(std::move(options)) {}

  Result<HttpReply, TransportFailure> get(const HttpGet& request) override {
    // The user agent is fixed when a client is made, so a request with a different agent needs a
    // new client.
    if (!client_ || agent_ != request.user_agent) {
      core::net::HttpClientOptions client_options;
      client_options.user_agent = std::string(request.user_agent);
      client_options.ca_file = options_.ca_file;
      client_options.connect_to = options_.connect_to;
      auto made = HttpClient::make(std::move(client_options));
      if (!made.ok())
        return TransportFailure{false, std::string(made.error().text())};
      client_.emplace(std::move(made).value());
      // Recorded only after the new client is in place. If making it fails, the earlier client and
      // its agent still match.
      agent_ = std::string(request.user_agent);
    }
    std::vector<core::net::HttpHeader> headers;
    headers.reserve(request.headers.size());
    for (const HttpHeader& header : request.headers)
      headers.push_back({header.name, header.value.view()});
    core::net::HttpRequest call;
    call.url = request.url;
    call.headers = headers;
    call.timeouts = core::net::HttpTimeouts::whole(request.connect_timeout, request.timeout);
    call.max_body = options_.max_answer_bytes;
    auto answer = client_->send(call);
    if (!answer.ok()) {
      const auto& error = answer.error();
      // The size limit gets its own fixed text. A timeout sets the flag and leaves the text empty,
      // and other errors prefer their specific cause over the general wording.
      if (error.code == NetErrorCode::kTooLarge)
        return TransportFailure{false, std::string(kTooLarge)};
      if (error.code == NetErrorCode::kTimedOut)
        return TransportFailure{true, ""};
      return TransportFailure{false, error.cause.empty() ? std::string(error.text()) : error.cause};
    }
    // The status is passed on without being judged here; the body is moved, not copied.
    return HttpReply{answer->head.status, std::move(answer->body)};
  }

 private:
  HttpsOptions options_;
  std::optional<HttpClient> client_;
  std::string agent_;
};

}  // namespace

HttpsTransportFactory::HttpsTransportFactory(HttpsOptions options) : options_(std::move(options)) {}

// Does not touch the network client, so a problem such as an unusable CA file can only surface in
// the first get call.
Result<std::unique_ptr<HttpTransport>, TransportFailure> HttpsTransportFactory::create() {
  return std::unique_ptr<HttpTransport>(std::make_unique<HttpsTransport>(options_));
}

}  // namespace qm::quota
