// framework/site_error_page.h — the page a site view shows in place of the web engine's own
// when an address does not load: in Chinese, with the address, what went wrong, a link that
// loads the address again and one that hands it to the user's browser.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>

namespace qm::framework {

inline constexpr const char* kSiteTlsFailure = "网站的安全证书无法验证，连接已中止";

// What went wrong, in the user's words, for the engine's error.
std::string site_failure_reason(const GError* error);

// The page for a failed address: static HTML without scripts (its policy allows none), every
// outside text escaped. The second link opens a new window on the address, which the view hands
// to the system's browser while it shows this page. `tokens` is a style sheet that defines the
// interface's tokens (--bg, --ink, --brand-hi, ...) in both colour schemes; the page's rules
// draw with them.
std::string site_error_page_html(const std::string& url, const std::string& reason,
                                 const std::string& detail, std::string_view tokens);

}  // namespace qm::framework
