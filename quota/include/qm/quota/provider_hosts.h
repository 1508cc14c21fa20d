// quota/provider_hosts.h — the hosts of the providers' usage endpoints. Every address is https.
#pragma once

#include <string_view>

namespace qm::quota {

inline constexpr std::string_view kAnthropicApiHost = "api.anthropic.com";
inline constexpr std::string_view kChatgptBackendHost = "chatgpt.com";
inline constexpr std::string_view kOpencodeHost = "opencode.ai";
inline constexpr std::string_view kKimiCodeHostCn = "api.kimi.com";
inline constexpr std::string_view kKimiCodeHostIntl = "api.kimi.ai";
inline constexpr std::string_view kGlmHostCn = "open.bigmodel.cn";
inline constexpr std::string_view kGlmDomainCn = "bigmodel.cn";
inline constexpr std::string_view kGlmHostIntl = "api.z.ai";
inline constexpr std::string_view kGlmDomainIntl = "z.ai";
inline constexpr std::string_view kDeepseekApiHost = "api.deepseek.com";

// The path below a Kimi Code API host.
inline constexpr std::string_view kKimiCodingPath = "/coding/v1";

// True when the address is an https address; bearer tokens are never sent anywhere else.
inline bool is_https_url(std::string_view url) {
  return url.substr(0, 8) == "https://";
}

}  // namespace qm::quota
