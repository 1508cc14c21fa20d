/*
 * Tidies a server's base URL, derives the event-stream URL from it and picks the default server
 * address.
 */
#include "qm/core/sync/server_url.h"

#include <cstdlib>

#include "qm/core/util/text.h"

#ifndef QM_DEFAULT_SERVER_URL
#error "QM_DEFAULT_SERVER_URL must be set by the build"
#endif

namespace qm::core::sync {

std::string normalise_server_url(std::string_view url) {
  std::string_view text = qm::trim_white_space(url);
  // Removes all trailing slashes, so that a path beginning with "/" can be appended without
  // doubling it: "host//" becomes "host" before the scheme is added.
  while (!text.empty() && text.back() == '/')
    text.remove_suffix(1);
  if (text.starts_with("http://") || text.starts_with("https://"))
    return std::string(text);
  return "https://" + std::string(text);
}

std::string events_url(std::string_view base_url) {
  std::string url;
  if (base_url.starts_with("https://")) {
    url = "wss://" + std::string(base_url.substr(8));
  } else if (base_url.starts_with("http://")) {
    url = "ws://" + std::string(base_url.substr(7));
  } else {
    url = std::string(base_url);
  }
  return url + "/v1/events";
}

const std::string& default_server_url() {
  // Read once: the address must not change under a running program.
  static const std::string url = [] {
    const char* env = std::getenv("QM_SERVER_URL");
    if (env != nullptr && *env != '\0')
      return std::string(env);
    return std::string(QM_DEFAULT_SERVER_URL);
  }();
  return url;
}

}  // namespace qm::core::sync
