// core/src/net/url_parts.h — the parts of an address the client compares and hides: its origin
// for the redirect rule, and the parts that may carry a token for scrubbing error texts.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "qm/core/util/secret.h"

namespace qm::core::net {

struct Origin {
  std::string scheme;
  std::string host;
  std::string port;  // the scheme's default port when the address names none
  friend bool operator==(const Origin&, const Origin&) = default;
};

// The origin of an absolute address; nullopt when libcurl cannot parse it.
std::optional<Origin> origin_of(std::string_view url);

// The parts of the address that may hold a secret: user, password, path, query and fragment, as
// written in the address and percent-decoded. Empty parts are left out.
std::vector<SecretString> secret_parts_of(std::string_view url);

}  // namespace qm::core::net
