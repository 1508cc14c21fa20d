// core/net/web_url.h — absolute web addresses (http and https) parsed and written back the way
// browsers do (the WHATWG URL Standard), so that two spellings of one address compare equal:
// the host percent-decoded and turned into its ASCII form (UTS #46 as browsers apply it, by ICU),
// numeric IPv4 forms and IPv6 addresses in their canonical text, default ports dropped, dot
// segments removed, "/" as the empty path, and the standard's percent-encode sets.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::core::net {

struct WebUrl {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::string host;                     // serialised: "example.com", "192.168.0.1", "[::1]"
  std::optional<std::string> port;      // digits; none for the scheme's default
  std::string path;                     // serialised, starting with "/"
  std::optional<std::string> query;     // without "?"
  std::optional<std::string> fragment;  // without "#"

  // The serialised address ("href").
  std::string href() const;
  // The host with ":" and the port when it has one.
  std::string host_and_port() const;
};

// The scheme of an absolute address as a parser reads it (lower case, without ":"), or nullopt
// when the text does not begin with a valid scheme followed by ":".
std::optional<std::string> url_scheme(std::string_view text);

// Parses an absolute address of the scheme http or https. Nullopt when the text is no such
// address: another scheme, no host, an invalid host, port or IPv6/IPv4 form, or a host that the
// UTS #46 processing refuses (a bidi or joiner rule broken, invalid punycode, a code point it
// disallows). Leading and trailing C0 controls and spaces are ignored and tabs and line
// breaks inside are removed, as browsers do.
std::optional<WebUrl> parse_web_url(std::string_view text);

}  // namespace qm::core::net
