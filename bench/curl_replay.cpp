/*
 * Times a replay of logged requests. Everything a request needs beforehand, its URL and header
 * list, is built first, so the clock covers little more than libcurl's exchanges. One easy handle
 * then sends the requests in order, which lets libcurl reuse its connection but also carries
 * options from one request to the next, so each send sets the method and body options again. A
 * single answer buffer, cleared before every request, receives the bodies unparsed.
 */
#include "curl_replay.h"

#include <curl/curl.h>

#include <strings.h>
#include <chrono>
#include <memory>
#include <vector>

namespace qm::bench {
namespace {

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

struct EasyFree {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
using Easy = std::unique_ptr<CURL, EasyFree>;

// A request ready to go, so that building it is not timed.
struct ReadyRequest {
  std::string url;
  HeaderList headers;
  // Points into the caller's span, which has to outlive the replay: libcurl sends the body from
  // there without copying it.
  const test::LoggedRequest* logged;
};

// HTTP header names ignore case, so a logged "content-length" is dropped as well. libcurl derives
// both from the URL and the body size.
bool libcurl_sets(const std::string& name) {
  return strcasecmp(name.c_str(), "Host") == 0 || strcasecmp(name.c_str(), "Content-Length") == 0;
}

HeaderList header_list(const test::LoggedRequest& request) {
  // libcurl would add "Accept: */*" and, for large bodies, "Expect: 100-continue".
  curl_slist* list = curl_slist_append(nullptr, "Accept:");
  // A name with nothing after its colon tells libcurl to leave that header out.
  list = curl_slist_append(list, "Expect:");
  for (const auto& [name, value] : request.headers)
    if (!libcurl_sets(name))
      list = curl_slist_append(list, (name + ": " + value).c_str());
  return HeaderList(list);
}

// libcurl takes any return value other than the number of bytes offered as a write error and ends
// the transfer.
std::size_t read_answer(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

bool send(CURL* easy, const ReadyRequest& request, std::string& answer) {
  const test::LoggedRequest& logged = *request.logged;
  curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, request.headers.get());
  if (logged.method == "GET") {
    // Clears the method name a former request may have left on the handle, which would otherwise
    // replace GET.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, nullptr);
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(easy, CURLOPT_POSTFIELDS, reinterpret_cast<const char*>(logged.body.data()));
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(logged.body.size()));
    // POSTFIELDS alone would send POST; this puts the logged method in its place, so a PUT keeps
    // its body and its name.
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, logged.method.c_str());
  }
  answer.clear();
  if (curl_easy_perform(easy) != CURLE_OK)
    return false;
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  // A 204 counts as answered, a 304 does not, nor does a redirect, which libcurl does not follow
  // by default.
  return status >= 200 && status < 300;
}

}  // namespace

CurlReplay replay_with_curl(const std::string& origin,
                            std::span<const test::LoggedRequest> requests) {
  std::vector<ReadyRequest> ready;
  ready.reserve(requests.size());
  for (const test::LoggedRequest& request : requests)
    ready.push_back({origin + request.target, header_list(request), &request});
  const Easy easy(curl_easy_init());
  std::string answer;
  curl_easy_setopt(easy.get(), CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_1);
  curl_easy_setopt(easy.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEFUNCTION, &read_answer);
  curl_easy_setopt(easy.get(), CURLOPT_WRITEDATA, &answer);

  CurlReplay replay;
  replay.answered = true;
  const auto start = std::chrono::steady_clock::now();
  // The call stands left of &&, so the remaining requests are still sent and timed after one
  // fails.
  for (const ReadyRequest& request : ready)
    replay.answered = send(easy.get(), request, answer) && replay.answered;
  replay.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return replay;
}

}  // namespace qm::bench
