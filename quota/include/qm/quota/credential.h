// quota/credential.h — the resolved credential of a quota entry, and what a reading needs of the
// world around it: environment, clocks and a way to make HTTP transports.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "qm/core/util/clock.h"
#include "qm/core/util/secret.h"
#include "qm/quota/environment.h"
#include "qm/quota/http_transport.h"
#include "qm/quota/local_login.h"
#include "qm/quota/quota_http.h"

namespace qm::quota {

// A linked api_key item: its key and, when the item names them, its endpoint variant and base
// address.
struct ApiKeyCredential {
  SecretString key;
  std::optional<std::string> variant;
  std::optional<std::string> base_url;
};

// Either the local login of an AI tool (loaded by the reader itself) or a linked API key.
using QuotaCredential = std::variant<LocalSource, ApiKeyCredential>;

// The surroundings of readings. The referenced objects outlive every reading that uses them.
struct QuotaContext {
  const Environment& env;
  const Clock& clock;
  HttpTransportFactory& transports;
  QuotaTimeouts timeouts{};
};

// The API-key provider table's variant ids that the readers compare with.
inline constexpr std::string_view kKimiVariantCodeIntl = "code-intl";
inline constexpr std::string_view kKimiVariantPayCn = "cn";
inline constexpr std::string_view kKimiVariantPayIntl = "intl";

}  // namespace qm::quota
