// core/src/net/url_host.h — the host of a special URL as the URL Standard parses it: an IPv6
// address in brackets, an IPv4 address in any of its number forms, or a domain taken through
// UTS #46 ToASCII.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::core::net {

// The serialised host: an IPv6 address "[...]" in its shortest form, an IPv4 address in dotted
// decimal, or the domain percent-decoded, in ASCII and lower case; nullopt when the host is not
// valid (no forbidden character, no empty domain, valid UTF-8 before the mapping).
std::optional<std::string> parse_host(std::string_view input);

}  // namespace qm::core::net
