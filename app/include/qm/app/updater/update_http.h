// app/updater/update_http.h — the updater's HTTPS client and the texts of its failures.
#pragma once

#include <string>

#include "qm/app/updater/update_config.h"
#include "qm/app/updater/update_failure.h"
#include "qm/core/net/http_client.h"
#include "qm/core/result.h"

namespace qm::app {

// A client with the program's user agent ("Quivermarsh/<version>"), https only, trusting the
// system's certificates (or the configuration's CA file).
Result<core::net::HttpClient, UpdateFailure> update_http_client(const UpdaterConfig& config);

// The client's failure as the message's parentheses show it: the fixed text and the outside
// cause.
std::string update_net_error_text(const core::net::NetError& error);

}  // namespace qm::app
