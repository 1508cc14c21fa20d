// app/webapps/webapp_address.h — the rules a web app's typed address and name must meet before
// the app is saved.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "qm/app/command/cmd_error.h"
#include "qm/core/net/web_url.h"
#include "qm/core/result.h"

namespace qm::app {

// The longest address accepted, in UTF-8 bytes after trimming.
inline constexpr std::size_t kWebAppMaxAddressBytes = 2000;
// The longest name kept, in Unicode scalar values.
inline constexpr std::size_t kWebAppMaxNameChars = 40;

// Checks a typed address in this order and answers the parsed address: trimmed of white space
// (empty → "请填写网址"); no white space inside ("网址里不能有空格"); at most 2000 bytes
// ("网址太长了"); "https://" put in front when it holds no "://"; a URL ("网址格式不对，应该像
// https://www.example.com"); of the scheme http or https ("只支持 http / https 网址"); with a
// host ("网址里缺少域名"); without user name or password ("网址里不要带账号密码，打开后再登录").
// Every failure is "webapp_invalid".
Result<core::net::WebUrl, CmdError> check_webapp_address(std::string_view typed);

// The name kept for an app: the typed name trimmed, else the address's host without a leading
// "www." (when the host is at least 4 characters long), cut to its first 40 characters.
std::string webapp_name(std::string_view typed, const core::net::WebUrl& url);

}  // namespace qm::app
