/*
 * Turns the host part of an address into one canonical text, or refuses it. Bracketed input goes
 * through the IPv6 parser and is written back in shortest form. Anything else is percent-decoded,
 * checked as UTF-8 and mapped to ASCII by ICU, and only that result is searched for forbidden
 * characters and tested for being an IPv4 address. The order matters, since decoding and mapping
 * can both produce delimiters or digits that the raw input did not show.
 */
#include "url_host.h"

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

// ---- IPv4 -------------------------------------------------------------------------------------

// One part of an IPv4 address in decimal, octal ("0" lead) or hexadecimal ("0x" lead); nullopt
// when it is none of these. Values beyond 2^32 are capped there, which every check refuses.
std::optional<std::uint64_t> ipv4_number(std::string_view part) {
  if (part.empty())
    return std::nullopt;
  int radix = 10;
  // A bare "0x" has no digits left and counts as 0. A lone "0" stays decimal, and "08" is refused
  // because 8 is no octal digit.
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
    // Capping in each round keeps the next product below 2^37, so a long row of digits can't wrap
    // around 64 bits into a valid value.
    if (value > (std::uint64_t{1} << 32))
      value = std::uint64_t{1} << 32;
  }
  return value;
}

// Gives at least one part, even for empty text, so callers may use back() freely. Empty parts are
// kept: "a..b" gives "a", "" and "b".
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
  // One trailing dot is allowed, so "1.2.3.4." is judged by the "4".
  if (parts.back().empty()) {
    if (parts.size() == 1)
      return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  // Digits are tested apart from ipv4_number: "08" is no valid number, yet it must still count as
  // numeric, so that the host is refused as an IPv4 address and not accepted as a domain.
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
  // Starts as all zeros; the pieces that "::" stands for are never written and rely on this.
  std::array<std::uint16_t, 8> pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // Reads past the end give a null character, which matches no digit, colon or dot, so lookahead
  // needs no bounds checks.
  const auto at = [&](std::size_t i) { return i < in.size() ? in[i] : '\0'; };
  // A leading colon is valid only as "::". It uses up one piece, which stays zero, and compress
  // remembers the index just after it.
  if (at(p) == ':') {
    if (at(p + 1) != ':')
      return std::nullopt;
    p += 2;
    compress = ++piece;
  }
  while (p < in.size()) {
    if (piece == 8)
      return std::nullopt;
    // A colon here is the second of a "::", as the first was consumed after the previous piece.
    // Only one such gap is allowed, or its length would be ambiguous.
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
      // The digits just read as hexadecimal are really the first decimal number, so step back and
      // read them again.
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
          // A number that is already 0 may take no further digit, so "01" is refused.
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
        // Two decimal numbers share one piece: "1.2" gives 0x01 * 0x100 + 2 = 0x0102. The piece
        // index moves on after the second and fourth.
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
      // A single colon at the end is refused. "1::" passes, because its second colon is handled at
      // the top of the loop.
      ++p;
      if (p >= in.size())
        return std::nullopt;
    } else if (p < in.size()) {
      return std::nullopt;
    }
    pieces[piece++] = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // Moves the pieces read after the gap to the end, last one first. For "1::2" compress is 2 and
    // piece is 3, so one swap takes the 2 from index 2 to index 7 and leaves zeros between.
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
  // best_length starts at 1, so a lone zero piece is not shortened, and the strict comparison
  // keeps the first of two equally long runs.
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
      // After an earlier piece one colon is already written, so a second completes the "::"; at
      // the start both are needed. Pieces 1,0,0,0,0,0,0,2 give "[1::2]".
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    std::string piece;
    // Builds the digits from the lowest up, without leading zeros; the empty test makes a zero
    // piece print as "0".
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
  // Opened on first use and kept. If opening fails, the null stays for the whole run and
  // domain_to_ascii refuses every domain, while bracketed IPv6 hosts still parse.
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
    // On overflow ICU returns the length it needs. Retrying only when that exceeds the buffer
    // means each retry has a larger one.
    if (status == U_BUFFER_OVERFLOW_ERROR && static_cast<std::size_t>(length) > out.size()) {
      out.resize(static_cast<std::size_t>(length));
      continue;
    }
    // Processing errors arrive in info.errors, apart from status, so both must be checked.
    if (U_FAILURE(status) || (info.errors & ~kIgnoredIdnaErrors) != 0)
      return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
  }
}

}  // namespace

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
  // Catches delimiters that decoding brought in: "a%2Fb" has become "a/b" by now and is refused.
  for (char c : *ascii)
    if (forbidden_domain_char(static_cast<unsigned char>(c)))
      return std::nullopt;
  // Tested on the mapped text, so full-width digits count too. A host that ends in a number but
  // fails as IPv4 is refused, with no fallback to a domain.
  if (ends_in_number(*ascii))
    return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace qm::core::net
