/*
 * Performs HTTP calls over libcurl, one easy handle per hop, with connections, DNS entries and TLS
 * sessions kept in a share object. perform() loops over hop() and decides by itself whether a
 * redirect may be followed. During a hop libcurl calls back into on_header, on_body and
 * on_progress, which record the arrival of the head, the body bytes and the reason for an abort in
 * one Exchange. hop() reads that state afterwards to build an HttpAnswer or an HttpFailure.
 */
#include "http_transport.h"

#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <curl/curl.h>

#include "qm/core/util/secure_memory.h"

namespace qm::core::sync {

namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init has to come before other libcurl use; call_once makes concurrent callers wait
// until the one initialisation has finished.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

const char* method_name(HttpMethod method) {
  switch (method) {
    case HttpMethod::kGet:
      return "GET";
    case HttpMethod::kPost:
      return "POST";
    case HttpMethod::kPut:
      return "PUT";
    case HttpMethod::kPatch:
      return "PATCH";
    case HttpMethod::kDelete:
      return "DELETE";
  }
  return "GET";
}

// Frees a header list after wiping it: the list holds the bearer token.
struct HeaderList {
  curl_slist* list = nullptr;
  ~HeaderList() {
    for (curl_slist* it = list; it != nullptr; it = it->next)
      secure_zero(it->data, std::strlen(it->data));
    curl_slist_free_all(list);
  }
  // curl_slist_append duplicates the text, so a temporary string may be passed. The returned head
  // is stored because the first append creates the list.
  void add(const std::string& line) { list = curl_slist_append(list, line.c_str()); }
};

// Owns one easy handle. curl_easy_init can give null, which hop() checks; curl_easy_cleanup
// accepts null, so the destructor needs no test.
struct EasyHandle {
  CURL* handle = curl_easy_init();
  ~EasyHandle() { curl_easy_cleanup(handle); }
};

// State of one hop, seen by the callbacks.
struct Exchange {
  std::size_t max_body = 0;
  std::chrono::milliseconds timeout{};
  // Covers the head at first; on_header moves it forward when the body starts.
  Clock::time_point deadline;
  bool head_done = false;
  bool timed_out = false;
  bool too_large = false;
  CURL* handle = nullptr;
  std::vector<std::uint8_t> body;
};

// libcurl calls this once per header line, including the blank line that ends a head. Returning
// anything but n would abort the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &status);
    // An interim 1xx head is followed by the real one; only a final head starts the body.
    if (status >= 200) {
      ex->head_done = true;
      // The body gets a full time-out of its own: with 60000 ms, a head arriving after 50 s still
      // leaves 60 s for the body, 110 s in all.
      ex->deadline = Clock::now() + ex->timeout;
    }
  }
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  // Subtracting avoids overflow, as body.size() never exceeds max_body. With max_body 100 and 90
  // bytes held, a chunk of 10 is taken and one of 11 refused.
  if (n > ex->max_body - ex->body.size()) {
    ex->too_large = true;
    // Taking fewer bytes than offered makes libcurl stop with a write error; too_large tells hop()
    // the real reason.
    return 0;
  }
  ex->body.insert(ex->body.end(), data, data + n);
  return n;
}

// libcurl calls this throughout the transfer, about once a second when nothing moves, so an expiry
// may be noticed slightly late. A non-zero return aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(user);
  if (Clock::now() < ex->deadline)
    return 0;
  ex->timed_out = true;
  return 1;
}

// The text of the innermost cause of a failed transfer.
std::string failure_text(CURL* handle, CURLcode code, const char* errbuf) {
  long os_errno = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_errno);
  // Zero means libcurl recorded no system error. Its detailed message is used then, and the
  // generic text of the code only if that buffer stayed empty.
  if (os_errno != 0)
    return std::strerror(static_cast<int>(os_errno));
  if (errbuf[0] != '\0')
    return errbuf;
  return curl_easy_strerror(code);
}

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;
  friend bool operator==(const Origin&, const Origin&) = default;
};

std::optional<Origin> origin_of(const std::string& url) {
  CURLU* u = curl_url();
  if (u == nullptr)
    return std::nullopt;
  std::optional<Origin> origin;
  if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    // CURLU_DEFAULT_PORT fills in the scheme's port when the URL names none, so an https URL
    // without a port equals the same one with :443.
    if (curl_url_get(u, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
      origin = Origin{scheme, host, port};
    }
    // Origin holds copies, so the parts can go. curl_free accepts null, which covers parts the
    // short-circuited test never fetched.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
  }
  curl_url_cleanup(u);
  return origin;
}

// Other 3xx codes, such as 304, go back to the caller as ordinary answers.
bool is_redirect(std::uint16_t status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

struct HttpTransport::Impl {
  HttpSettings settings;
  CURLSH* share = nullptr;
  // Indexed by curl_lock_data, so each kind of shared data has its own mutex.
  std::array<std::mutex, CURL_LOCK_DATA_LAST> locks;

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[data].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[data].unlock();
  }

  // The share is null when make() failed to create it. Cleanup calls the lock callbacks, which
  // works because the mutexes are destroyed only after this body has run.
  ~Impl() {
    if (share != nullptr)
      curl_share_cleanup(share);
  }

  Result<HttpAnswer, HttpFailure> hop(HttpMethod method, const std::string& url,
                                      const HttpCall& call, bool with_body) const;
};

HttpTransport::HttpTransport(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
HttpTransport::~HttpTransport() = default;

Result<std::shared_ptr<HttpTransport>, std::string> HttpTransport::make(HttpSettings settings) {
  init_curl_once();
  auto impl = std::make_unique<Impl>();
  impl->settings = std::move(settings);
  impl->share = curl_share_init();
  if (impl->share == nullptr)
    return fail(std::string("cannot create the connection pool"));
  // The callbacks go in before any handle attaches, since libcurl refuses changes to a share in
  // use.
  curl_share_setopt(impl->share, CURLSHOPT_LOCKFUNC, &Impl::lock);
  curl_share_setopt(impl->share, CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
  // This raw pointer stays valid after the move below: the unique_ptr changes hands, but Impl
  // keeps its heap address.
  curl_share_setopt(impl->share, CURLSHOPT_USERDATA, impl.get());
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
  curl_share_setopt(impl->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  return std::shared_ptr<HttpTransport>(new HttpTransport(std::move(impl)));
}

// Runs one request without following redirects. with_body is separate from call.has_body because
// perform() drops the body after some redirects.
Result<HttpAnswer, HttpFailure> HttpTransport::Impl::hop(HttpMethod method, const std::string& url,
                                                         const HttpCall& call,
                                                         bool with_body) const {
  EasyHandle easy;
  if (easy.handle == nullptr)
    return fail(HttpFailure{.text = "cannot create a request handle"});
  CURL* h = easy.handle;
  char errbuf[CURL_ERROR_SIZE] = {0};
  Exchange ex;
  ex.max_body = call.max_body;
  ex.timeout = call.timeout;
  ex.deadline = Clock::now() + call.timeout;
  ex.handle = h;

  HeaderList headers;
  // libcurl adds "Accept: */*" and, for large bodies, "Expect: 100-continue"; we send neither.
  headers.add("Accept:");
  // A name with nothing after the colon tells libcurl to leave that header out.
  headers.add("Expect:");
  for (const auto& header : call.headers)
    headers.add(header.name + ": " + header.value);

  curl_easy_setopt(h, CURLOPT_SHARE, share);
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  // Off, so that 3xx answers come back to perform() for its origin check.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(h, CURLOPT_USERAGENT, settings.user_agent.c_str());
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  // libcurl does not read these itself; OpenSSL-based programs conventionally honour them.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0')
    curl_easy_setopt(h, CURLOPT_CAINFO, file);
  if (const char* dir = std::getenv("SSL_CERT_DIR"); dir != nullptr && *dir != '\0')
    curl_easy_setopt(h, CURLOPT_CAPATH, dir);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
  curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
  // The progress callback runs only with NOPROGRESS off, and it alone enforces call.timeout; no
  // libcurl total time-out is set.
  curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress);
  curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex);
  if (with_body) {
    // POSTFIELDS does not copy: the caller's buffer, which may hold a key, is the only copy.
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(call.body.data()));
    // Without an explicit size libcurl would use strlen and cut a binary body at its first zero
    // byte.
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(call.body.size()));
    // POSTFIELDS already selects POST. For other methods CUSTOMREQUEST replaces just the verb and
    // keeps the body handling.
    if (method != HttpMethod::kPost)
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_name(method));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    if (method != HttpMethod::kGet)
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_name(method));
  }
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.list);

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) {
    HttpFailure failure;
    failure.phase = ex.head_done ? HttpFailure::Phase::kBody : HttpFailure::Phase::kHead;
    // Stays 0 until a final head was seen, so an interim 1xx status is not reported.
    failure.status = ex.head_done ? static_cast<std::uint16_t>(status) : 0;
    failure.timed_out = ex.timed_out;
    failure.too_large = ex.too_large;
    // The callbacks' own reasons come first, because libcurl would describe them merely as an
    // aborted callback or a failed write.
    failure.text = ex.timed_out   ? std::string("operation timed out")
                   : ex.too_large ? std::string("answer body too large")
                                  : failure_text(h, code, errbuf);
    return fail(std::move(failure));
  }
  HttpAnswer answer;
  answer.status = static_cast<std::uint16_t>(status);
  answer.body = std::move(ex.body);
  if (is_redirect(answer.status)) {
    char* location = nullptr;
    // libcurl resolves a relative Location against the request URL, so "/v2" comes out absolute.
    // The string belongs to the handle and is copied before the handle is cleaned up.
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (location != nullptr)
      answer.redirect_url = location;
  }
  return answer;
}

Result<HttpAnswer, HttpFailure> HttpTransport::perform(const HttpCall& call) const {
  HttpMethod method = call.method;
  bool with_body = call.has_body;
  std::string url = call.url;
  // Taken once from the first URL, so later hops are compared with the original request and not
  // with the previous hop.
  const std::optional<Origin> origin = origin_of(url);
  // hops counts the redirects already followed: with max_redirects 10, up to eleven requests go
  // out, and a redirect in the eleventh answer fails.
  for (int hops = 0;; ++hops) {
    QM_TRY_ASSIGN(HttpAnswer answer, impl_->hop(method, url, call, with_body));
    if (!is_redirect(answer.status) || answer.redirect_url.empty())
      return answer;
    // Redirects are followed by hand so that no body or token ever leaves for another origin
    // or for plain text.
    if (hops >= impl_->settings.max_redirects)
      return fail(HttpFailure{.text = "too many redirects"});
    // An original URL that cannot be parsed refuses every redirect; an unparsable target gives
    // none, which never equals a known origin.
    if (!origin || origin_of(answer.redirect_url) != origin)
      return fail(HttpFailure{.text = "redirect to another server refused"});
    url = std::move(answer.redirect_url);
    // A 303 turns any method into GET, while 301 and 302 do so only for POST. 307 and 308 repeat
    // the method and body unchanged.
    if (answer.status == 303 ||
        ((answer.status == 301 || answer.status == 302) && method == HttpMethod::kPost)) {
      method = HttpMethod::kGet;
      with_body = false;
    }
  }
}

}  // namespace qm::core::sync
