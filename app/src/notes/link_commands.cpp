/*
 * Opens links from notes and entries, letting through only http, https and mailto addresses. Every
 * path ends in open_web_link, which checks the scheme, the characters and any mail attachment
 * before calling the platform opener. open_entry_url only completes an address that lacks a
 * scheme, and the note_ commands adapt the result type.
 */
#include "qm/app/notes/link_commands.h"

#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"
#include "qm/platform/openers.h"

namespace qm::app {
namespace {

CmdError refused() {
  return {ErrorCode::kBadRequest, std::string(kOnlyWebAndMailLinks)};
}

bool has_scheme(std::string_view lower, std::string_view scheme, std::size_t length) {
  return lower.starts_with(scheme) && length > scheme.size();
}

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// Outer white space has been trimmed by the caller, so any found here lies inside the link and
// refuses it.
bool clean_characters(std::string_view text) {
  Utf8Cursor cursor(text);
  while (const std::optional<char32_t> c = cursor.next()) {
    if (is_white_space(*c) || is_control(*c))
      return false;
  }
  // The cursor stops early at ill-formed bytes.
  return cursor.at_end();
}

// A query parameter's name with %XX escapes decoded and ASCII letters lower-cased.
std::string parameter_name(std::string_view pair) {
  return ascii_lower(percent_decode(pair.substr(0, pair.find('='))));
}

// Walks the query pair by pair. In "mailto:a@b?subject=x&%41ttach=f" the names read are "subject"
// and then "attach", which ends the search with true.
bool mailto_attaches(std::string_view link) {
  const std::size_t query = link.find('?');
  if (query == std::string_view::npos)
    return false;
  std::string_view rest = link.substr(query + 1);
  while (!rest.empty()) {
    const std::size_t amp = rest.find('&');
    const std::string name = parameter_name(rest.substr(0, amp));
    if (name == "attach" || name == "attachment")
      return true;
    // The last pair has no '&' after it. Without this break, amp + 1 would wrap to 0, nothing
    // would be removed and the loop would not end.
    if (amp == std::string_view::npos)
      break;
    rest.remove_prefix(amp + 1);
  }
  return false;
}

}  // namespace

Result<void, CmdError> open_web_link(platform::Spawner& spawner, std::string_view text) {
  const std::string_view link = trim_white_space(text);
  // Lower case is for the scheme test alone; the opener gets the link in its own case, since paths
  // can depend on it.
  const std::string lower = ascii_lower(link);
  const bool web =
      has_scheme(lower, "http://", link.size()) || has_scheme(lower, "https://", link.size());
  const bool mail = has_scheme(lower, "mailto:", link.size());
  if ((!web && !mail) || !clean_characters(link))
    return refused();
  if (mail && mailto_attaches(link))
    return refused();
  auto opened = platform::open_link(spawner, link);
  if (!opened.ok())
    return CmdError{ErrorCode::kOpen, opened.error().message()};
  return {};
}

Result<void, CmdError> open_entry_url(platform::Spawner& spawner, std::string_view text) {
  const std::string_view address = trim_white_space(text);
  if (address.find("://") != std::string_view::npos || ascii_lower(address).starts_with("mailto:"))
    return open_web_link(spawner, address);
  return open_web_link(spawner, "http://" + std::string(address));
}

Result<Nothing, CmdError> note_open_link(platform::Spawner& spawner, std::string url) {
  QM_TRY(open_web_link(spawner, url));
  return Nothing{};
}

Result<Nothing, CmdError> note_open_entry_url(platform::Spawner& spawner, std::string url) {
  QM_TRY(open_entry_url(spawner, url));
  return Nothing{};
}

}  // namespace qm::app
