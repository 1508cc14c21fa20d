/*
 * Carries out one HTTP request on a libcurl easy handle and leaves redirects to the caller.
 * curl_hop fills the handle and an Exchange, and curl_easy_perform then calls on_header, on_body
 * and on_progress, which share that Exchange: a final head starts the sink, body chunks are passed
 * to it, and the progress call enforces the deadlines. A callback that stops the transfer sets a
 * flag first, and code_of reads the flags to tell such a stop from libcurl's own errors.
 */
#include "curl_hop.h"

#include <curl/curl.h>

#include <strings.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qm/core/util/secret.h"
#include "qm/core/util/secure_memory.h"

namespace qm::core::net {
namespace {

using SteadyClock = std::chrono::steady_clock;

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

// Only the statuses that name a new address count; 300 and 304 are ordinary answers here.
bool is_redirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// A list of curl strings that is wiped before it is freed: header lines hold tokens.
class WipedList {
 public:
  WipedList() = default;
  WipedList(const WipedList&) = delete;
  WipedList& operator=(const WipedList&) = delete;
  ~WipedList() {
    // The wipe has to come before curl_slist_free_all, which releases both the nodes and their
    // text.
    for (curl_slist* node = list_; node != nullptr; node = node->next)
      secure_zero(node->data, std::strlen(node->data));
    curl_slist_free_all(list_);
  }
  bool add(std::string_view line) {
    const SecretString text(line);  // NUL-terminated, and wiped
    // curl_slist_append copies the line, so text may go at the end of this call. On failure it
    // returns null and leaves the old list intact, which is why list_ is replaced only on success.
    curl_slist* next = curl_slist_append(list_, text.view().data());
    if (next == nullptr)
      return false;
    list_ = next;
    return true;
  }
  curl_slist* get() const { return list_; }

 private:
  curl_slist* list_ = nullptr;
};

// Owns the easy handle. get returns null if curl_easy_init failed, and curl_easy_cleanup accepts
// that null.
class EasyHandle {
 public:
  EasyHandle() : handle_(curl_easy_init()) {}
  ~EasyHandle() { curl_easy_cleanup(handle_); }
  EasyHandle(const EasyHandle&) = delete;
  EasyHandle& operator=(const EasyHandle&) = delete;
  CURL* get() const { return handle_; }

 private:
  CURL* handle_;
};

// What the callbacks of one hop see and record.
struct Exchange {
  const HttpRequest& request;
  const HopTarget& target;
  BodySink& sink;
  CURL* handle = nullptr;
  // Starts as the limit for the head and is replaced by the limit for the body once a final head
  // has arrived.
  SteadyClock::time_point deadline;
  // Set when the blank line of a final head is seen; until then the idle limit does not apply.
  bool head_done = false;
  bool dropping = false;
  // The Content-Length of the head being read, by our own reading of its value.
  std::optional<std::uint64_t> content_length = std::nullopt;
  SteadyClock::time_point last_bytes = {};
  // Body bytes counted so far, without those of a dropped redirect body.
  std::size_t received = 0;
  bool timed_out = false;
  bool too_large = false;
  bool sink_refused = false;
};

// A status line starts a head of its own (an interim one, a redirect's, the final one); the
// Content-Length of the last head read is the one its body announces.
void note_content_length(Exchange& ex, std::string_view line) {
  if (line.starts_with("HTTP/")) {
    // Forgets the length from the previous head, so that an interim answer or a redirect cannot
    // lend its length to the one that follows.
    ex.content_length.reset();
    return;
  }
  constexpr std::string_view kName = "content-length:";
  // Header names are case-insensitive. The size is checked first because the line is not
  // NUL-terminated and strncasecmp must not read past it.
  if (line.size() < kName.size() || ::strncasecmp(line.data(), kName.data(), kName.size()) != 0)
    return;
  std::string_view value = line.substr(kName.size());
  // The line still carries its CR LF, so trimming the end removes that along with the optional
  // blanks around the value.
  const auto is_blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!value.empty() && is_blank(value.front()))
    value.remove_prefix(1);
  while (!value.empty() && is_blank(value.back()))
    value.remove_suffix(1);
  ex.content_length = content_length_value(value);
}

// libcurl calls this once per header line, line ending included. Lines other than the blank one
// only feed note_content_length; the blank line closes a head and, for a final status, switches
// the exchange from the head phase to the body phase. Returning anything but n would abort the
// transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  const std::string_view line(data, n);
  if (line != "\r\n" && line != "\n") {
    note_content_length(*ex, line);
    return n;
  }
  long status = 0;
  curl_easy_getinfo(ex->handle, CURLINFO_RESPONSE_CODE, &status);
  // An interim 1xx head is followed by the real one; only a final head starts the body.
  if (status < 200)
    return n;
  ex->head_done = true;
  ex->last_bytes = SteadyClock::now();
  // The body's time counts from the end of the head but never runs past the total deadline: with
  // 30 seconds for the body and 10 left in total, it gets 10. A body timeout of zero leaves only
  // the total deadline.
  ex->deadline =
      ex->request.timeouts.body.count() > 0
          ? std::min(ex->last_bytes + ex->request.timeouts.body, ex->target.total_deadline)
          : ex->target.total_deadline;
  ex->dropping = ex->target.drop_redirect_body && is_redirect(status);
  // A redirect that is going to be followed does not touch the sink, which stays unused for the
  // final answer.
  if (!ex->dropping)
    ex->sink.begin(static_cast<std::uint16_t>(status), ex->content_length);
  return n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
  auto* ex = static_cast<Exchange*>(user);
  const std::size_t n = size * count;
  if (ex->dropping)
    return n;
  // Subtraction form: received never exceeds max_body, so nothing here can wrap.
  if (n > ex->request.max_body - ex->received) {
    ex->too_large = true;
    return 0;  // makes libcurl stop with a write error
  }
  ex->received += n;
  ex->last_bytes = SteadyClock::now();
  if (!ex->sink.write({reinterpret_cast<const std::uint8_t*>(data), n})) {
    ex->sink_refused = true;
    return 0;
  }
  return n;
}

// libcurl calls this regularly, also while no data moves, which is what lets a silent server run
// into a deadline. The limits are therefore as fine as the interval between calls. A non-zero
// return aborts the transfer.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* ex = static_cast<Exchange*>(user);
  const auto now = SteadyClock::now();
  const auto idle = ex->request.timeouts.idle;
  // Idle time is measured from the end of the head or the last body chunk. Zero turns this limit
  // off.
  const bool stalled = ex->head_done && idle.count() > 0 && now - ex->last_bytes > idle;
  if (now < ex->deadline && !stalled)
    return 0;
  ex->timed_out = true;
  return 1;
}

// The flags come before the code: a stop by a callback reaches us as a plain abort or write error,
// which the switch would report as kTransfer. CURLE_OPERATION_TIMEDOUT covers libcurl's own
// connect timeout.
NetErrorCode code_of(CURLcode code, const Exchange& ex) {
  if (ex.timed_out || code == CURLE_OPERATION_TIMEDOUT)
    return NetErrorCode::kTimedOut;
  if (ex.too_large)
    return NetErrorCode::kTooLarge;
  if (ex.sink_refused)
    return NetErrorCode::kSinkRefused;
  switch (code) {
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_URL_MALFORMAT:
      return NetErrorCode::kBadRequest;
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_CONNECT:
      return NetErrorCode::kConnect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_CRL_BADFILE:
      return NetErrorCode::kTls;
    case CURLE_OUT_OF_MEMORY:
    case CURLE_FAILED_INIT:
      return NetErrorCode::kSetup;
    default:
      return NetErrorCode::kTransfer;
  }
}

// The innermost cause: the system's text of the socket error, else libcurl's detailed text
// (which names the TLS library's reason), else libcurl's text of the code.
std::string cause_of(CURL* handle, CURLcode code, const char* errbuf) {
  long os_errno = 0;
  curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &os_errno);
  // Zero means that no system call failure was recorded, as with a rejected certificate, and the
  // libcurl texts are used.
  if (os_errno != 0) {
    char buffer[256];
    // GNU strerror_r returns the text, which may or may not be in the buffer.
    return ::strerror_r(static_cast<int>(os_errno), buffer, sizeof buffer);
  }
  if (errbuf[0] != '\0')
    return errbuf;
  return curl_easy_strerror(code);
}

// Chooses the certificate authorities. A ca_file in the options wins and the environment is then
// not read. If neither names a source, libcurl's built-in default stays in force. False means that
// libcurl refused an option, which curl_hop reports as kSetup.
bool set_trust(CURL* h, const HttpClientOptions& options) {
  if (!options.ca_file.empty())
    return curl_easy_setopt(h, CURLOPT_CAINFO, options.ca_file.c_str()) == CURLE_OK;
  // libcurl does not read these itself; OpenSSL-based programs conventionally honour them.
  bool ok = true;
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0')
    ok = curl_easy_setopt(h, CURLOPT_CAINFO, file) == CURLE_OK;
  if (const char* dir = std::getenv("SSL_CERT_DIR"); ok && dir != nullptr && *dir != '\0')
    ok = curl_easy_setopt(h, CURLOPT_CAPATH, dir) == CURLE_OK;
  return ok;
}

}  // namespace

Result<HttpHead, NetError> curl_hop(const HopSettings& settings, const HttpRequest& request,
                                    const HopTarget& target, BodySink& sink) {
  EasyHandle easy;
  CURL* h = easy.get();
  if (h == nullptr)
    return NetError::of(NetErrorCode::kSetup);
  const HttpClientOptions& options = settings.options;
  char errbuf[CURL_ERROR_SIZE] = {0};
  // The head limit runs from here, so it includes connecting and sending the request, not just the
  // wait for the answer.
  Exchange ex{request, target, sink, h,
              std::min(SteadyClock::now() + request.timeouts.head, target.total_deadline)};
  ex.last_bytes = SteadyClock::now();

  // libcurl keeps a pointer to this list instead of copying it, so it must live until
  // curl_easy_perform has returned. The same holds for connect_to.
  WipedList headers;
  // libcurl adds "Accept: */*" and, for large bodies, "Expect: 100-continue"; we send neither
  // unless the caller names them.
  bool listed = headers.add("Accept:") && headers.add("Expect:");
  for (const HttpHeader& header : request.headers) {
    SecretString line;
    line.append(header.name);
    line.append(": ");
    line.append(header.value);
    // After the first failure the remaining lines are not added, and the check below ends the hop
    // before any traffic.
    listed = listed && headers.add(line.view());
  }
  WipedList connect_to;
  for (const std::string& rule : options.connect_to)
    listed = listed && connect_to.add(rule);
  if (!listed)
    return NetError::of(NetErrorCode::kSetup);
  // Gives libcurl the NUL-terminated text that the string_view in target does not promise.
  const SecretString url(target.url);

  // The chain stops at the first option that is refused, and nothing is sent unless all of them
  // were accepted. FOLLOWLOCATION is off so that the caller decides about each redirect.
  // VERIFYPEER checks the certificate chain and VERIFYHOST 2 the name in it. NOSIGNAL keeps
  // libcurl from using signals, which would affect the whole process. NOPROGRESS must be 0, or
  // on_progress is not called and the deadlines have no effect.
  bool ok = curl_easy_setopt(h, CURLOPT_SHARE, settings.share) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_URL, url.view().data()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR,
                             options.allow_plain_http ? "http,https" : "https") == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_USERAGENT, options.user_agent.c_str()) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                             static_cast<long>(request.timeouts.connect.count())) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK && set_trust(h, options) &&
            curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &on_progress) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_XFERINFODATA, &ex) == CURLE_OK &&
            curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
  if (ok && connect_to.get() != nullptr)
    ok = curl_easy_setopt(h, CURLOPT_CONNECT_TO, connect_to.get()) == CURLE_OK;
  if (ok && target.with_body) {
    // with_body requires that request.body is set; it is dereferenced without a check.
    const std::span<const std::uint8_t> body = *request.body;
    // POSTFIELDS does not copy: the caller's buffer stays the only copy of the body.
    ok = curl_easy_setopt(h, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(body.data())) ==
             CURLE_OK &&
         curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size())) ==
             CURLE_OK;
    // POSTFIELDS makes the request a POST. CUSTOMREQUEST then changes only the method word, so a
    // PUT or PATCH still sends the body.
    if (ok && target.method != HttpMethod::kPost)
      ok = curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_name(target.method)) == CURLE_OK;
  } else if (ok) {
    ok = curl_easy_setopt(h, CURLOPT_HTTPGET, 1L) == CURLE_OK;
    if (ok && target.method != HttpMethod::kGet)
      ok = curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, method_name(target.method)) == CURLE_OK;
  }
  if (!ok)
    return NetError::of(NetErrorCode::kSetup);

  const CURLcode code = curl_easy_perform(h);
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  if (code != CURLE_OK) {
    NetError error = NetError::of(code_of(code, ex));
    // Before a final head, the response code could be that of an interim answer, so zero is
    // reported instead.
    error.status = ex.head_done ? static_cast<std::uint16_t>(status) : 0;
    // Only these codes need a reason from below; timeouts, the size cap, a refusing sink and setup
    // failures say enough by themselves.
    if (error.code == NetErrorCode::kConnect || error.code == NetErrorCode::kTls ||
        error.code == NetErrorCode::kTransfer || error.code == NetErrorCode::kBadRequest)
      error.cause = cause_of(h, code, errbuf);
    return error;
  }
  HttpHead head;
  head.status = static_cast<std::uint16_t>(status);
  if (is_redirect(status)) {
    char* location = nullptr;
    curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location);
    if (location != nullptr)
      head.location = location;
  }
  return head;
}

}  // namespace qm::core::net
