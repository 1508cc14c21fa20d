// quota/kimi_config.h — the API base address that Kimi Code CLI's config.toml names.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::quota {

// base_url of the table providers."managed:kimi-code" when it is a TOML string not blank after
// trimming, unchanged; nullopt when the text is not TOML or the value is missing or no string.
std::optional<std::string> kimi_config_toml_base_url(std::string_view toml_text);

}  // namespace qm::quota
