/*
 * Takes addresses apart with libcurl's URL parser, both to compare origins and to list the pieces
 * that may hold secrets. Both functions work on a short-lived parsed handle whose parts come out
 * as self-wiping strings.
 */
#include "url_parts.h"

#include <curl/curl.h>

#include "qm/core/util/secure_memory.h"

namespace qm::core::net {
namespace {

// An owned CURLU handle holding the parsed address.
class ParsedUrl {
 public:
  explicit ParsedUrl(std::string_view url) : handle_(curl_url()) {
    if (handle_ == nullptr)
      return;
    const SecretString text(url);
    // Without flags libcurl demands a scheme, so "example.com/x" or a bare "/x" does not parse.
    ok_ = curl_url_set(handle_, CURLUPART_URL, text.view().data(), 0) == CURLUE_OK;
  }
  ~ParsedUrl() { curl_url_cleanup(handle_); }
  ParsedUrl(const ParsedUrl&) = delete;
  ParsedUrl& operator=(const ParsedUrl&) = delete;

  bool ok() const { return ok_; }

  // The part, wiped when dropped: it may be a token.
  std::optional<SecretString> part(CURLUPart which, unsigned int flags = 0) const {
    char* value = nullptr;
    if (curl_url_get(handle_, which, &value, flags) != CURLUE_OK || value == nullptr)
      return std::nullopt;
    SecretString out{std::string_view(value)};
    // Wiped before the release, since curl_free leaves the bytes in memory as they are.
    secure_zero(value, out.size());
    curl_free(value);
    return out;
  }

 private:
  CURLU* handle_;
  bool ok_ = false;
};

}  // namespace

std::optional<Origin> origin_of(std::string_view url) {
  const ParsedUrl parsed(url);
  if (!parsed.ok())
    return std::nullopt;
  auto scheme = parsed.part(CURLUPART_SCHEME);
  auto host = parsed.part(CURLUPART_HOST);
  auto port = parsed.part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!scheme || !host || !port)
    return std::nullopt;
  return Origin{std::string(scheme->view()), std::string(host->view()), std::string(port->view())};
}

std::vector<SecretString> secret_parts_of(std::string_view url) {
  std::vector<SecretString> parts;
  const ParsedUrl parsed(url);
  if (!parsed.ok())
    return parts;
  for (const CURLUPart which :
       {CURLUPART_USER, CURLUPART_PASSWORD, CURLUPART_PATH, CURLUPART_QUERY, CURLUPART_FRAGMENT}) {
    // Each part is read as written and again percent-decoded; one without escapes simply appears
    // twice.
    for (const unsigned int flags : {0u, static_cast<unsigned int>(CURLU_URLDECODE)}) {
      auto value = parsed.part(which, flags);
      // "/" alone is the path of every address and hides nothing.
      if (value && !value->view().empty() && value->view() != "/")
        parts.push_back(std::move(*value));
    }
  }
  return parts;
}

}  // namespace qm::core::net
