/*
 * Turns http and https addresses into normalised parts and joins those parts back into text.
 * parse_web_url cleans the input, reads the scheme, cuts out the authority, then takes the
 * fragment, query and path from what is left, filling one WebUrl as it goes. The helpers write
 * percent-encoded text straight into that record, so href only has to put the separators back. A
 * scheme, host or port that cannot be accepted ends the parse with nullopt, and the half-filled
 * record is dropped.
 */
#include "qm/core/net/web_url.h"

#include <cstdint>
#include <vector>

#include "qm/core/util/text.h"
#include "url_host.h"

namespace qm::core::net {
namespace {

// The percent-encode sets of the standard, each a superset of the one before.
enum class EncodeSet : std::uint8_t { kC0, kFragment, kSpecialQuery, kPath, kUserinfo };

bool in_set(unsigned char c, EncodeSet set) {
  // Control characters, DEL and every byte of a multi-byte UTF-8 character are encoded in all
  // sets. "%" is in none of them, so an escape such as %20 passes through unchanged instead of
  // becoming %2520.
  if (c < 0x20 || c > 0x7E)
    return true;
  switch (set) {
    case EncodeSet::kC0:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kSpecialQuery:
      // A backtick stays as it is here, while an apostrophe is encoded only in this set.
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '\'';
    case EncodeSet::kPath:
      return c == ' ' || c == '"' || c == '#' || c == '<' || c == '>' || c == '?' || c == '^' ||
             c == '`' || c == '{' || c == '}';
    case EncodeSet::kUserinfo:
      return in_set(c, EncodeSet::kPath) || c == '/' || c == ':' || c == ';' || c == '=' ||
             c == '@' || (c >= '[' && c <= '^') || c == '|';
  }
  return true;
}

void percent_encode_into(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (in_set(c, set)) {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 0xF]);
    } else {
      out.push_back(ch);
    }
  }
}

bool is_ascii_alpha(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// ---- The parts after the host ------------------------------------------------------------------

bool is_single_dot(std::string_view s) {
  return s == "." || s == "%2e" || s == "%2E";
}

bool is_double_dot(std::string_view s) {
  if (s.size() == 2)
    return s == "..";
  std::string lower(s);
  for (char& c : lower)
    c = ascii_lower(c);
  return lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Resolves dot segments while splitting: each ".." removes the segment kept last and does nothing
// at the root. For "a/../b/." it keeps a, drops it, keeps b, and the closing dot adds an empty
// segment, giving "/b/". Empty input gives "/".
std::string parse_path(std::string_view in) {
  std::vector<std::string> segments;
  std::size_t start = 0;
  // "/" and "\" both end a segment in the special schemes.
  for (std::size_t i = 0;; ++i) {
    const bool end = i == in.size();
    if (!end && in[i] != '/' && in[i] != '\\')
      continue;
    const std::string_view raw = in.substr(start, i - start);
    if (is_double_dot(raw)) {
      if (!segments.empty())
        segments.pop_back();
      if (end)
        segments.emplace_back();
    } else if (is_single_dot(raw)) {
      if (end)
        segments.emplace_back();
    } else {
      std::string segment;
      percent_encode_into(segment, raw, EncodeSet::kPath);
      segments.push_back(std::move(segment));
    }
    if (end)
      break;
    start = i + 1;
  }
  std::string out;
  for (const auto& s : segments)
    out += "/" + s;
  return out;
}

std::string_view strip_controls(std::string_view text) {
  // Without the cast, a byte above 0x7F would be negative where char is signed and would be
  // stripped like a control character.
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.remove_suffix(1);
  return text;
}

// Length of the scheme before its colon, or 0 when there is none. "example.com:8080" counts as
// having the 11-character scheme "example.com", which parse_web_url then refuses.
std::size_t scheme_length(std::string_view text) {
  if (text.empty() || !is_ascii_alpha(text[0]))
    return 0;
  std::size_t i = 1;
  while (i < text.size() && (is_ascii_alpha(text[i]) || is_ascii_digit(text[i]) || text[i] == '+' ||
                             text[i] == '-' || text[i] == '.'))
    ++i;
  return i < text.size() && text[i] == ':' ? i : 0;
}

// Splits the authority's user information off at its last "@" into user name and password.
bool read_userinfo(std::string_view authority, WebUrl& url, std::string_view& host_port) {
  // For "u:p@q@host" the last "@" is the divider, so the user name is u, the password becomes
  // p%40q and the host part is "host".
  const std::size_t at = authority.rfind('@');
  if (at == std::string_view::npos) {
    host_port = authority;
    return true;
  }
  std::string info;
  // Every "@" but the last belongs to the user information.
  for (char c : authority.substr(0, at))
    info += c;
  const std::size_t colon = info.find(':');
  percent_encode_into(url.username, std::string_view(info).substr(0, colon), EncodeSet::kUserinfo);
  if (colon != std::string::npos)
    percent_encode_into(url.password, std::string_view(info).substr(colon + 1),
                        EncodeSet::kUserinfo);
  host_port = authority.substr(at + 1);
  return !host_port.empty();
}

bool read_host_port(std::string_view host_port, const std::string& scheme, WebUrl& url) {
  // The port starts at the first ":" outside square brackets.
  bool in_brackets = false;
  // "[::1]:8080" is cut at the colon after the closing bracket; the colons inside belong to the
  // IPv6 address.
  std::size_t colon = std::string_view::npos;
  for (std::size_t i = 0; i < host_port.size(); ++i) {
    if (host_port[i] == '[')
      in_brackets = true;
    else if (host_port[i] == ']')
      in_brackets = false;
    else if (host_port[i] == ':' && !in_brackets) {
      colon = i;
      break;
    }
  }
  const std::string_view host_text = host_port.substr(0, colon);
  if (host_text.empty())
    return false;
  auto host = parse_host(host_text);
  if (!host)
    return false;
  url.host = std::move(*host);
  if (colon == std::string_view::npos)
    return true;
  const std::string_view digits = host_port.substr(colon + 1);
  std::uint32_t port = 0;
  for (char c : digits) {
    if (!is_ascii_digit(c))
      return false;
    port = port * 10 + static_cast<std::uint32_t>(c - '0');
    // Testing after each digit keeps the number from overflowing: port is at most 65535 before a
    // step, so it never passes 655359.
    if (port > 65535)
      return false;
  }
  // The scheme's default port is left out, so https with 443 has no port, while http with 443
  // keeps it. A colon without digits counts as no port.
  if (!digits.empty() && port != (scheme == "https" ? 443u : 80u))
    url.port = std::to_string(port);
  return true;
}

}  // namespace

std::string WebUrl::host_and_port() const {
  return port ? host + ":" + *port : host;
}

std::string WebUrl::href() const {
  std::string out = scheme + "://";
  // A password without a user name is still written, as ":p@"; an empty password drops its colon.
  if (!username.empty() || !password.empty()) {
    out += username;
    if (!password.empty())
      out += ":" + password;
    out += "@";
  }
  out += host_and_port();
  out += path;
  if (query)
    out += "?" + *query;
  if (fragment)
    out += "#" + *fragment;
  return out;
}

std::optional<std::string> url_scheme(std::string_view text) {
  text = strip_controls(text);
  const std::size_t n = scheme_length(text);
  if (n == 0)
    return std::nullopt;
  std::string scheme(text.substr(0, n));
  for (char& c : scheme)
    c = ascii_lower(c);
  return scheme;
}

std::optional<WebUrl> parse_web_url(std::string_view text) {
  std::string input;
  for (char c : strip_controls(text))
    if (c != '\t' && c != '\n' && c != '\r')
      input.push_back(c);
  auto scheme = url_scheme(input);
  if (!scheme || (*scheme != "http" && *scheme != "https"))
    return std::nullopt;
  WebUrl url;
  url.scheme = std::move(*scheme);
  // The input was stripped, so it begins with the scheme, and lowercasing did not change its
  // length: size plus one is the place just after the colon.
  std::string_view rest = std::string_view(input).substr(url.scheme.size() + 1);
  // Any run of slashes, either way round, leads to the authority.
  while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
    rest.remove_prefix(1);
  const std::size_t authority_end = rest.find_first_of("/\\?#");
  const std::string_view authority = rest.substr(0, authority_end);
  rest = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  std::string_view host_port;
  if (!read_userinfo(authority, url, host_port) || !read_host_port(host_port, url.scheme, url))
    return std::nullopt;

  // The fragment is cut off first because it may contain a "?": "/a#b?c" has the fragment "b?c"
  // and no query.
  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment.emplace();
    percent_encode_into(*url.fragment, rest.substr(hash + 1), EncodeSet::kFragment);
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
    // Setting the query before filling it keeps a bare "?" apart from no query at all, and href
    // writes it back.
    url.query.emplace();
    percent_encode_into(*url.query, rest.substr(question + 1), EncodeSet::kSpecialQuery);
    rest = rest.substr(0, question);
  }
  // The path starts after its leading slash; an empty path is "/".
  if (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
    rest.remove_prefix(1);
  url.path = parse_path(rest);
  return url;
}

}  // namespace qm::core::net
