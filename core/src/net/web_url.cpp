#include "qm/core/net/web_url.h"

#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "qm/core/util/hex.h"
#include "qm/core/util/text.h"
#include "qm/core/util/utf8.h"

namespace qm::core::net {
namespace {

// The percent-encode sets of the standard, each a superset of the one before.
enum class EncodeSet : std::uint8_t { kC0, kFragment, kSpecialQuery, kPath, kUserinfo };

bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E)
    return true;
  switch (set) {
    case EncodeSet::kC0:
      return false;
    case EncodeSet::kFragment:
      return c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
    case EncodeSet::kSpecialQuery:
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

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

// ---- IPv4 -------------------------------------------------------------------------------------

// One part of an IPv4 address in decimal, octal ("0" lead) or hexadecimal ("0x" lead); nullopt
// when it is none of these. Values beyond 2^32 are capped there, which every check refuses.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty())
    return std::nullopt;
  int radix = 10;
  if (part.size() >= 2 && part[0] == '0' && (part[1] == 'x' || part[1] == 'X')) {
    radix = 16;
    part.remove_prefix(2);
  } else if (part.size() >= 2 && part[0] == '0') {
    radix = 8;
    part.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (char c : part) {
    int digit = radix == 16 ? hex_digit_value(c) : (is_ascii_digit(c) ? c - '0' : -1);
    if (digit < 0 || digit >= radix)
      return std::nullopt;
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    if (value > (std::uint64_t{1} << 32))
      value = std::uint64_t{1} << 32;
  }
  return value;
}

std::vector<std::string_view> split_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t dot = text.find('.', start);
    parts.push_back(text.substr(start, dot == std::string_view::npos ? dot : dot - start));
    if (dot == std::string_view::npos)
      return parts;
    start = dot + 1;
  }
}

// Whether the host's last label is a number, which makes the whole host an IPv4 address.
bool ends_in_number(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  bool all_digits = !last.empty();
  for (char c : last)
    all_digits = all_digits && is_ascii_digit(c);
  return all_digits || ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host) {
  std::vector<std::string_view> parts = split_dots(host);
  if (parts.back().empty() && parts.size() > 1)
    parts.pop_back();
  if (parts.size() > 4)
    return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = ipv4_number(part);
    if (!n)
      return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255)
      return std::nullopt;
  const std::uint64_t limit = std::uint64_t{1} << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit)
    return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty())
      out.push_back('.');
    out += std::to_string((address >> shift) & 0xFF);
  }
  return out;
}

// ---- IPv6 -------------------------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view in) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8)
      return std::nullopt;
    if (at(p) == ':') {
      if (compress)
        return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    int length = 0;
    while (length < 4 && hex_digit_value(at(p)) >= 0) {
      value = value * 16 + static_cast<std::uint32_t>(hex_digit_value(at(p)));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An IPv4 address in the last two pieces.
      if (length == 0 || piece > 6)
        return std::nullopt;
      p -= static_cast<std::size_t>(length);
      int seen = 0;
      while (p < in.size()) {
        std::optional<std::uint32_t> v4;
        if (seen > 0) {
          if (at(p) == '.' && seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!is_ascii_digit(at(p)))
          return std::nullopt;
        while (is_ascii_digit(at(p))) {
          const auto d = static_cast<std::uint32_t>(at(p) - '0');
          if (!v4)
            v4 = d;
          else if (*v4 == 0)
            return std::nullopt;
          else
            v4 = *v4 * 10 + d;
          if (*v4 > 255)
            return std::nullopt;
          ++p;
        }
        pieces[piece] = static_cast<std::uint16_t>(pieces[piece] * 0x100 + *v4);
        ++seen;
        if (seen == 2 || seen == 4)
          ++piece;
      }
      if (seen != 4)
        return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p >= in.size())
        return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces[piece], pieces[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return pieces;
}

std::string ipv6_text(const std::array<std::uint16_t, 8>& pieces) {
  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8, best_length = 1;
  for (std::size_t i = 0; i < 8;) {
    std::size_t j = i;
    while (j < 8 && pieces[j] == 0)
      ++j;
    if (j - i > best_length) {
      best_start = i;
      best_length = j - i;
    }
    i = j == i ? i + 1 : j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  for (std::size_t i = 0; i < 8; ++i) {
    if (i == best_start) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    for (std::uint16_t v = pieces[i]; v != 0 || piece.empty();
         v = static_cast<std::uint16_t>(v >> 4))
      piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece;
    if (i != 7)
      out.push_back(':');
  }
  out.push_back(']');
  return out;
}

// ---- Hosts ------------------------------------------------------------------------------------

bool forbidden_domain_char(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
    case '%':
    case 0x7F:
      return true;
    default:
      return c < 0x20;
  }
}

struct IdnaClose {
  void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The UTS #46 processing that the URL Standard asks of a host: non-transitional, without the
// STD3 rules, with the bidi and joiner checks. One instance serves every thread: ICU's is
// immutable once made.
const UIDNA* url_idna() {
  static const std::unique_ptr<UIDNA, IdnaClose> idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<UIDNA, IdnaClose> made(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE |
                            UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
                        &status));
    return U_SUCCESS(status) ? std::move(made) : nullptr;
  }();
  return idna.get();
}

// Errors ICU reports that the URL Standard does not: it turns off the hyphen checks and the DNS
// length limits (empty labels included).
constexpr std::uint32_t kIgnoredIdnaErrors =
    UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG | UIDNA_ERROR_DOMAIN_NAME_TOO_LONG |
    UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4;

// The ASCII form of a domain (UTF-8) by UTS #46 ToASCII as browsers apply it; nullopt when the
// processing refuses it.
std::optional<std::string> domain_to_ascii(const std::string& domain) {
  const UIDNA* idna = url_idna();
  if (idna == nullptr || domain.size() > static_cast<std::size_t>(INT32_MAX))
    return std::nullopt;
  std::string out(domain.size() + 16, '\0');
  for (;;) {
    UErrorCode status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    const int32_t length =
        uidna_nameToASCII_UTF8(idna, domain.data(), static_cast<int32_t>(domain.size()), out.data(),
                               static_cast<int32_t>(out.size()), &info, &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(length) > out.size()) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0)
      return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

std::optional<std::string> parse_host(std::string_view input) {
  if (!input.empty() && input.front() == '[') {
    if (input.size() < 2 || input.back() != ']')
      return std::nullopt;
    auto pieces = parse_ipv6(input.substr(1, input.size() - 2));
    if (!pieces)
      return std::nullopt;
    return ipv6_text(*pieces);
  }
  const std::string domain = percent_decode(input);
  if (!is_valid_utf8(domain))
    return std::nullopt;
  auto ascii = domain_to_ascii(domain);
  if (!ascii || ascii->empty())
    return std::nullopt;
  for (char c : *ascii)
    if (forbidden_domain_char(static_cast<unsigned char>(c)))
      return std::nullopt;
  if (ends_in_number(*ascii))
    return parse_ipv4(*ascii);
  return ascii;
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
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
    text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
    text.remove_suffix(1);
  return text;
}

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
    if (port > 65535)
      return false;
  }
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

  const std::size_t hash = rest.find('#');
  if (hash != std::string_view::npos) {
    url.fragment.emplace();
    percent_encode_into(*url.fragment, rest.substr(hash + 1), EncodeSet::kFragment);
    rest = rest.substr(0, hash);
  }
  const std::size_t question = rest.find('?');
  if (question != std::string_view::npos) {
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
