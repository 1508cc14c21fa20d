// gitops/curl_transport.cpp — the libcurl implementation of HttpTransport. One easy handle per
// transport, reused for every page of a listing.
#include <curl/curl.h>

#include <mutex>

#include "qm/gitops/http_transport.h"

namespace qm::gitops {

namespace {

// Performs blocking HTTPS GETs through one libcurl easy handle. The factory initialises libcurl,
// wraps a new handle and applies the fixed options before handing the transport out; each get then
// sets only its address, headers and sink, while on_data collects the body up to the cap. Handle
// and error buffer are shared by successive calls, so calls on one transport must not overlap.
struct Sink {
  std::string body;
  std::size_t cap;
  bool too_large = false;
};

std::size_t on_data(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  const std::size_t n = size * count;
  // The body never grows past the cap, so the subtraction cannot wrap. With a cap of 100 and 90
  // bytes held, a chunk of 10 fits and one of 11 stops the transfer.
  if (n > sink->cap - sink->body.size()) {
    sink->too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  sink->body.append(data, n);
  return n;
}

void global_init_once() {
  // curl_global_init runs once per process, however many transports are made.
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

class CurlTransport : public HttpTransport {
 public:
  CurlTransport(CURL* handle, CurlOptions options) : h_(handle), options_(std::move(options)) {}
  ~CurlTransport() override {
    curl_slist_free_all(connect_to_);
    curl_easy_cleanup(h_);
  }

  // libcurl keeps pointers to the connect_to list and the error buffer instead of copying them, so
  // both are members that live as long as the handle.
  Result<void, HttpFailure> configure() {
    for (const std::string& entry : options_.connect_to)
      connect_to_ = curl_slist_append(connect_to_, entry.c_str());
    bool ok =
        curl_easy_setopt(h_, CURLOPT_USERAGENT, options_.user_agent.c_str()) == CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_CONNECTTIMEOUT, long(options_.connect_timeout.count())) ==
            CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_TIMEOUT, long(options_.request_timeout.count())) == CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_WRITEFUNCTION, &on_data) == CURLE_OK &&
        curl_easy_setopt(h_, CURLOPT_ERRORBUFFER, error_) == CURLE_OK;
    if (ok && options_.ca_file)
      ok = curl_easy_setopt(h_, CURLOPT_CAINFO, options_.ca_file->c_str()) == CURLE_OK;
    if (ok && connect_to_ != nullptr)
      ok = curl_easy_setopt(h_, CURLOPT_CONNECT_TO, connect_to_) == CURLE_OK;
    if (!ok)
      return HttpFailure{HttpFailure::Kind::kNetwork, "HTTP 客户端无法初始化"};
    return {};
  }

  Result<HttpResponse, HttpFailure> get(const HttpRequest& request) override {
    curl_slist* headers = nullptr;
    for (const SecretString& h : request.headers)
      headers = curl_slist_append(headers, h.view().data());
    Sink sink{{}, options_.max_body};
    // Clears the text of an earlier request, which could otherwise be reported for this one.
    error_[0] = '\0';
    curl_easy_setopt(h_, CURLOPT_URL, request.url.view().data());
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, headers);
    // The sink is local to this call, so its address has to be set again for each request.
    curl_easy_setopt(h_, CURLOPT_WRITEDATA, &sink);
    const CURLcode rc = curl_easy_perform(h_);
    // Detaches the header list before it is freed below, so the reused handle holds no dangling
    // pointer.
    curl_easy_setopt(h_, CURLOPT_HTTPHEADER, nullptr);
    // libcurl keeps a copy of the last address; overwrite it so the token does not linger.
    curl_easy_setopt(h_, CURLOPT_URL, "https://localhost/");
    curl_slist_free_all(headers);
    // Tested before rc, because the stop forced by on_data also makes rc an error and would be
    // reported as kNetwork.
    if (sink.too_large)
      return HttpFailure{HttpFailure::Kind::kTooLarge, "响应过大"};
    if (rc != CURLE_OK) {
      // libcurl's texts name hosts at most, never the address; keep the short one when the
      // detailed buffer is empty.
      std::string message = error_[0] != '\0' ? std::string(error_) : curl_easy_strerror(rc);
      return HttpFailure{HttpFailure::Kind::kNetwork, std::move(message)};
    }
    // Any HTTP status arrives here as a response, including 3xx and 4xx; only transfer errors are
    // failures.
    HttpResponse response;
    curl_easy_getinfo(h_, CURLINFO_RESPONSE_CODE, &response.status);
    response.body = std::move(sink.body);
    return response;
  }

 private:
  CURL* h_;
  CurlOptions options_;
  curl_slist* connect_to_ = nullptr;
  char error_[CURL_ERROR_SIZE] = {};
};

}  // namespace

Result<std::unique_ptr<HttpTransport>, HttpFailure> make_curl_transport(
    const CurlOptions& options) {
  global_init_once();
  CURL* h = curl_easy_init();
  if (h == nullptr)
    return HttpFailure{HttpFailure::Kind::kNetwork, "HTTP 客户端无法初始化"};
  // The transport owns the handle from here on, so its destructor releases it when configure
  // fails.
  auto transport = std::make_unique<CurlTransport>(h, options);
  QM_TRY(transport->configure());
  return std::unique_ptr<HttpTransport>(std::move(transport));
}

}  // namespace qm::gitops
