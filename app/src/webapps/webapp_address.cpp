/*
 * Checks a typed web address and derives the display name of a web app. The address is trimmed,
 * tested on its raw text, given a scheme if it has none, and only then parsed; each refusal
 * carries its own message under kWebAppInvalid. The name falls back to the host of the parsed url,
 * so the address has to be checked first.
 */
#include "qm/app/webapps/webapp_address.h"

#include "qm/core/util/text.h"
#include "qm/core/util/unicode.h"
#include "qm/core/util/utf8.h"

namespace qm::app {
namespace {

CmdError invalid(std::string_view message) {
  return CmdError{ErrorCode::kWebAppInvalid, std::string(message)};
}

bool holds_white_space(std::string_view text) {
  Utf8Cursor cursor(text);
  while (!cursor.at_end())
    if (is_white_space(cursor.next_lossy()))
      return true;
  return false;
}

// The first `max` scalar values of a well-formed text.
std::string first_chars(std::string_view text, std::size_t max) {
  Utf8Cursor cursor(text);
  // Counts scalar values but cuts at a byte offset, so a multi-byte character is never split. For
  // a text shorter than max the cursor stops at the end and the whole text is returned.
  for (std::size_t n = 0; n < max && !cursor.at_end(); ++n)
    (void)cursor.next_lossy();  // only the offset matters
  return std::string(text.substr(0, cursor.offset()));
}

}  // namespace

Result<core::net::WebUrl, CmdError> check_webapp_address(std::string_view typed) {
  const std::string_view trimmed = trim_white_space(typed);
  if (trimmed.empty())
    return fail(invalid("请填写网址"));
  if (holds_white_space(trimmed))
    return fail(invalid("网址里不能有空格"));
  // The limit is in bytes and applies to the trimmed text before a scheme is added, so the stored
  // address can be 8 bytes longer.
  if (trimmed.size() > kWebAppMaxAddressBytes)
    return fail(invalid("网址太长了"));
  std::string address(trimmed);
  if (address.find("://") == std::string::npos)
    address.insert(0, "https://");
  static constexpr std::string_view kMalformed = "网址格式不对，应该像 https://www.example.com";
  const auto scheme = core::net::url_scheme(address);
  if (!scheme)
    return fail(invalid(kMalformed));
  if (*scheme != "http" && *scheme != "https")
    return fail(invalid("只支持 http / https 网址"));
  auto url = core::net::parse_web_url(address);
  if (!url)
    return fail(invalid(kMalformed));
  if (url->host.empty())
    return fail(invalid("网址里缺少域名"));
  if (!url->username.empty() || !url->password.empty())
    return fail(invalid("网址里不要带账号密码，打开后再登录"));
  return std::move(*url);
}

std::string webapp_name(std::string_view typed, const core::net::WebUrl& url) {
  std::string_view name = trim_white_space(typed);
  if (name.empty()) {
    name = url.host;
    if (name.size() >= 4 && name.starts_with("www."))
      name.remove_prefix(4);
  }
  return first_chars(name, kWebAppMaxNameChars);
}

}  // namespace qm::app
