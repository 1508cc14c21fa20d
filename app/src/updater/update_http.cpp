/*
 * Creates the HTTP client shared by the manifest check and the package download, with the build
 * version in its user agent, and renders network errors as text.
 */
#include "qm/app/updater/update_http.h"

#include "qm/app/about/build_info.h"

namespace qm::app {

Result<core::net::HttpClient, UpdateFailure> update_http_client(const UpdaterConfig& config) {
  core::net::HttpClientOptions options;
  options.user_agent = "Quivermarsh/" + std::string(build_version());
  options.ca_file = config.ca_file;
  auto client = core::net::HttpClient::make(std::move(options));
  if (!client.ok())
    return fail(UpdateFailure{UpdateFailure::Kind::kOther, std::string(client.error().text())});
  return std::move(client).value();
}

std::string update_net_error_text(const core::net::NetError& error) {
  std::string text(error.text());
  // The underlying cause is appended only when there is one, which avoids a dangling colon.
  if (!error.cause.empty())
    text += "：" + error.cause;
  return text;
}

}  // namespace qm::app
