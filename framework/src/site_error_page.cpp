/*
 * Builds the page that a site view shows in place of a site that did not load. site_failure_reason
 * turns a GError into one sentence for the user, and site_error_page_html sets that sentence, the
 * address and an optional detail into a self-contained document. Those three texts pass through
 * html_escaped; the style tokens go in as they are, so the caller must hand in plain CSS. No state
 * is kept between calls.
 */
#include "qm/framework/site_error_page.h"

#include <gio/gio.h>

namespace qm::framework {
namespace {

std::string html_escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      // Quotes matter as much as angle brackets here, because the address also lands inside
      // double-quoted href attributes: a bare quote would end the attribute early.
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// The page's own rules, drawn with the interface's tokens (colours, radius, type) that the
// caller hands in: the primary link is the interface's primary button.
constexpr const char* kStyle = R"CSS(
body { margin: 0; min-height: 100vh; display: flex; align-items: center; justify-content: center;
  background: var(--bg); color: var(--ink); font: var(--type-14)/1.6 var(--font-sans); }
main { max-width: 480px; margin: 24px; padding: 28px; border: 1px solid var(--line);
  border-radius: 16px; background: var(--card); }
h1 { margin: 0 0 8px; font-size: var(--type-18); font-weight: 600; }
.url { margin: 0 0 12px; font-family: var(--font-mono); font-size: var(--type-12);
  color: var(--ink-3); overflow-wrap: anywhere; }
.reason { margin: 0 0 4px; }
.detail { margin: 0 0 20px; font-size: var(--type-12); color: var(--ink-3);
  overflow-wrap: anywhere; }
.actions { display: flex; gap: 8px; }
a { display: inline-flex; align-items: center; height: 34px; box-sizing: border-box;
  padding: 0 14px; border: 1px solid var(--line-strong); border-radius: var(--radius);
  background: var(--card); color: var(--ink); font-weight: 500; text-decoration: none; }
a.primary { border-color: transparent; background: linear-gradient(180deg, var(--brand-hi),
  var(--brand-lo)); color: var(--on-fill); box-shadow: var(--shadow-primary); }
a:focus-visible { outline: 2px solid var(--brand); outline-offset: 2px; }
)CSS";

}  // namespace

// Error domains are quarks looked up at run time, so they are compared one by one, while the codes
// within G_IO_ERROR are constants and fit a switch. A null error, another domain or an unlisted
// code all end in the same general sentence.
std::string site_failure_reason(const GError* error) {
  if (error == nullptr)
    return "网页没有加载成功";
  if (error->domain == G_RESOLVER_ERROR)
    return "找不到这个网站的服务器，请检查地址和网络";
  if (error->domain == G_TLS_ERROR)
    return kSiteTlsFailure;
  if (error->domain == G_IO_ERROR) {
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
        return "连接被拒绝：这个地址上没有网站在响应";
      case G_IO_ERROR_TIMED_OUT:
        return "连接超时：网站很久没有响应";
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_HOST_UNREACHABLE:
        return "网络不可用，请检查网络连接";
      default:
        break;
    }
  }
  return "网页没有加载成功";
}

std::string site_error_page_html(const std::string& url, const std::string& reason,
                                 const std::string& detail, std::string_view tokens) {
  // Escaped once and used three times: as visible text and as the target of both links.
  const std::string address = html_escaped(url);
  std::string page =
      "<!doctype html><html lang=\"zh-CN\"><head><meta charset=\"utf-8\">"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'unsafe-inline'\">"
      "<title>无法打开网页</title><style>";
  page += tokens;
  page += kStyle;
  page += "</style></head><body><main><h1>无法打开这个网页</h1><p class=\"url\">" + address +
          "</p><p class=\"reason\">" + html_escaped(reason) + "</p>";
  // An empty detail leaves out its whole paragraph, as happens for certificate failures, which
  // carry no message.
  if (!detail.empty())
    page += "<p class=\"detail\">" + html_escaped(detail) + "</p>";
  page += "<div class=\"actions\"><a class=\"primary\" id=\"retry\" href=\"" + address +
          "\">重试</a><a id=\"browser\" href=\"" + address +
          "\" target=\"_blank\">用浏览器打开</a></div></main></body></html>";
  return page;
}

}  // namespace qm::framework
