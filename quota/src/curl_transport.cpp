/*
 * Performs HTTPS GET requests with libcurl and turns the outcome into a reply or a failure text.
 * The factory initialises the library once and gives every transport its own easy handle, which is
 * reused from one request to the next. A request puts its headers, body sink and error buffer on
 * the stack, lends their addresses to the handle, and runs the transfer. An HTTP error status
 * counts as a reply here; only a transfer that did not finish is a failure.
 */
#include "qm/quota/curl_transport.h"

#include <curl/curl.h>

#include <cstring>
#include <mutex>

#include "qm/core/util/secure_memory.h"

namespace qm::quota {
namespace {

constexpr std::string_view kTooLarge = "返回的数据太大，已中止读取";

// The header list of one request. libcurl copies each line; the copies are zeroed before they
// are freed because they hold tokens.
class HeaderList {
 public:
  HeaderList() = default;
  // The list frees its nodes on destruction, so a copy would free them twice.
  HeaderList(const HeaderList&) = delete;
  HeaderList& operator=(const HeaderList&) = delete;
  ~HeaderList() {
    // The zeroing has to run before curl_slist_free_all, which releases the strings without
    // clearing them.
    for (curl_slist* node = list_; node != nullptr; node = node->next) {
      secure_zero(node->data, std::strlen(node->data));
    }
    curl_slist_free_all(list_);
  }

  bool add(const HttpHeader& header) {
    SecretString line;
    // Room for name, separator, value and one byte more, so that the appends below need not move a
    // half-built line holding a token.
    line.reserve(header.name.size() + 2 + header.value.size() + 1);
    line.append(header.name);
    line.append(": ");
    line.append(header.value.view());
    // The zeroing buffer is NUL-terminated like any string, so no unzeroed copy is made here.
    curl_slist* next = curl_slist_append(list_, line.view().data());
    // On failure libcurl leaves the old list as it was. Keeping list_ unchanged lets the
    // destructor still zero and free the lines added so far.
    if (next == nullptr)
      return false;
    list_ = next;
    return true;
  }

  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// State shared between one request and write_body. The body never grows past the limit, which the
// subtraction in write_body relies on.
struct BodySink {
  std::string* body;
  std::size_t limit;
  bool too_large = false;
};

// libcurl calls this for each piece of the body, possibly many times. With a limit of 100 and 90
// bytes held, a piece of 10 fits and one of 11 stops the transfer.
std::size_t write_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  const std::size_t n = size * count;
  // Comparing with the space left, rather than adding n to the size, can't overflow.
  if (n > sink->limit - sink->body->size()) {
    sink->too_large = true;
    return 0;  // makes libcurl abort the transfer
  }
  sink->body->append(data, n);
  return n;
}

std::string os_error_text(long os_errno) {
  char buffer[256];
  // GNU strerror_r returns the text, which may or may not be in the buffer.
  return ::strerror_r(static_cast<int>(os_errno), buffer, sizeof buffer);
}

// Owns its easy handle and changes that handle's options on every request, so one transport must
// not serve two threads at once.
class CurlTransport final : public HttpTransport {
 public:
  CurlTransport(CURL* handle, CurlOptions options)
      : handle_(handle), options_(std::move(options)) {}
  ~CurlTransport() override { curl_easy_cleanup(handle_); }

  Result<HttpReply, TransportFailure> get(const HttpGet& request) override {
    HeaderList headers;
    for (const auto& header : request.headers) {
      if (!headers.add(header))
        return TransportFailure{false, "out of memory"};
    }
    HttpReply reply;
    BodySink sink{&reply.body, options_.max_answer_bytes};
    char error_buffer[CURL_ERROR_SIZE] = {};
    ConnectTo connect_to(options_.connect_to);

    // Clears the options of the previous request but keeps live connections, so a later request to
    // the same host can reuse one.
    curl_easy_reset(handle_);
    const std::string url(request.url);
    const std::string agent(request.user_agent);
    curl_easy_setopt(handle_, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle_, CURLOPT_HTTPGET, 1L);
    // Stops libcurl from using signals for timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(handle_, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle_, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(handle_, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // A redirect comes back as a plain 3xx reply, so the bearer header is not carried on to
    // another address.
    curl_easy_setopt(handle_, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(handle_, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(handle_, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(request.connect_timeout.count()));
    curl_easy_setopt(handle_, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle_, CURLOPT_WRITEFUNCTION, write_body);
    curl_easy_setopt(handle_, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, error_buffer);
    if (!options_.ca_file.empty())
      curl_easy_setopt(handle_, CURLOPT_CAINFO, options_.ca_file.c_str());
    if (connect_to.get() != nullptr)
      curl_easy_setopt(handle_, CURLOPT_CONNECT_TO, connect_to.get());

    const CURLcode code = curl_easy_perform(handle_);
    // The handle keeps pointers to this request's buffers; drop them before they go away.
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle_, CURLOPT_CONNECT_TO, nullptr);
    if (code != CURLE_OK)
      return failure(code, sink.too_large, error_buffer);
    long status = 0;
    curl_easy_getinfo(handle_, CURLINFO_RESPONSE_CODE, &status);
    reply.status = static_cast<std::uint16_t>(status);
    return reply;
  }

 private:
  class ConnectTo {
   public:
    explicit ConnectTo(const std::vector<std::string>& rules) {
      for (const auto& rule : rules)
        list_ = curl_slist_append(list_, rule.c_str());
    }
    ConnectTo(const ConnectTo&) = delete;
    ConnectTo& operator=(const ConnectTo&) = delete;
    ~ConnectTo() { curl_slist_free_all(list_); }
    curl_slist* get() const { return list_; }

   private:
    curl_slist* list_ = nullptr;
  };

  TransportFailure failure(CURLcode code, bool too_large, const char* error_buffer) {
    // This test goes first because the abort in write_body reaches us as a general write error,
    // which would hide the real reason.
    if (too_large)
      return {false, std::string(kTooLarge)};
    // The true flag marks a timeout, and the text stays empty.
    if (code == CURLE_OPERATION_TIMEDOUT)
      return {true, ""};
    long os_errno = 0;
    curl_easy_getinfo(handle_, CURLINFO_OS_ERRNO, &os_errno);
    // The texts are tried from the most specific to the least: the system error, libcurl's message
    // for this request, then the general text for the code.
    if (os_errno != 0)
      return {false, os_error_text(os_errno)};
    if (error_buffer[0] != '\0')
      return {false, error_buffer};
    return {false, curl_easy_strerror(code)};
  }

  CURL* handle_;
  CurlOptions options_;
};

}  // namespace

CurlTransportFactory::CurlTransportFactory(CurlOptions options) : options_(std::move(options)) {
  static std::once_flag once;
  // Runs before any handle is created, and only once however many factories exist, because global
  // initialisation may not be thread-safe.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

Result<std::unique_ptr<HttpTransport>, std::string> CurlTransportFactory::create() {
  CURL* handle = curl_easy_init();
  if (handle == nullptr)
    return fail(std::string("无法创建 HTTP 客户端"));
  return std::unique_ptr<HttpTransport>(std::make_unique<CurlTransport>(handle, options_));
}

}  // namespace qm::quota
