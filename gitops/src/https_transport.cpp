// gitops/https_transport.cpp — HttpTransport over the program's HTTPS client. One client per
// transport, so the pages of a listing share its connections.
#include "qm/core/net/http_client.h"
#include "qm/core/util/text.h"
#include "qm/gitops/http_transport.h"

namespace qm::gitops {

namespace {

using core::net::HttpClient;
using core::net::NetError;
using core::net::NetErrorCode;

// An oversized answer keeps its own kind so callers can tell it from a connection problem.
// Otherwise the specific cause is preferred, with the general text as a fallback.
HttpFailure failure_of(const NetError& error) {
  if (error.code == NetErrorCode::kTooLarge)
    return HttpFailure{HttpFailure::Kind::kTooLarge, "响应过大"};
  // The client's texts name hosts at most, never the address.
  std::string message = error.cause.empty() ? std::string(error.text()) : error.cause;
  return HttpFailure{HttpFailure::Kind::kNetwork, std::move(message)};
}

class HttpsTransport : public HttpTransport {
 public:
  // Takes over the client and keeps its own options, whose time and size limits apply to each
  // request.
  HttpsTransport(HttpClient client, const HttpsOptions& options)
      : client_(std::move(client)), options_(options) {}

  // Turns the prepared header lines into name and value pairs, sends the request and returns
  // status and body. The status is not judged here, so callers must check it themselves.
  Result<HttpResponse, HttpFailure> get(const HttpRequest& request) override {
    std::vector<core::net::HttpHeader> headers;
    headers.reserve(request.headers.size());
    for (const SecretString& line : request.headers) {
      const std::string_view text = line.view();
      // Only the first colon separates, so a value may contain more: "X-A: b:c" gives "X-A" and
      // "b:c". A line without a colon becomes a name with an empty value.
      const std::size_t colon = text.find(':');
      std::string_view value = colon == std::string_view::npos ? "" : text.substr(colon + 1);
      value = trim_start_of(value, " ");
      headers.push_back({text.substr(0, colon), value});
    }
    core::net::HttpRequest call;
    call.url = request.url.view();
    call.headers = headers;
    call.timeouts =
        core::net::HttpTimeouts::whole(options_.connect_timeout, options_.request_timeout);
    call.max_body = options_.max_body;
    auto answer = client_.send(call);
    if (!answer.ok())
      return failure_of(answer.error());
    // The body is moved out to avoid copying a large answer.
    return HttpResponse{answer->head.status, std::move(answer->body)};
  }

 private:
  HttpClient client_;
  HttpsOptions options_;
};

}  // namespace

// Settings that belong to the connection go to the client here, while time-outs and the body limit
// are applied in get. If the client cannot be built, the caller receives a network failure instead
// of a transport.
Result<std::unique_ptr<HttpTransport>, HttpFailure> make_https_transport(
    const HttpsOptions& options) {
  core::net::HttpClientOptions client_options;
  client_options.user_agent = options.user_agent;
  client_options.ca_file = options.ca_file.value_or("");
  client_options.connect_to = options.connect_to;
  auto client = HttpClient::make(std::move(client_options));
  if (!client.ok())
    return HttpFailure{HttpFailure::Kind::kNetwork, std::string(client.error().text())};
  return std::unique_ptr<HttpTransport>(
      std::make_unique<HttpsTransport>(std::move(client).value(), options));
}

}  // namespace qm::gitops
