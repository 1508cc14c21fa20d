// quota/kimi_base.h — the Kimi Code API base address of a reading.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qm::quota {

// A configured https address (trailing "/" removed) completed with "/coding/v1", "/v1" after a
// final "/coding", or unchanged when it holds "/coding" elsewhere. Without a usable configured
// address: the overseas host for the variant "code-intl", else the mainland host, each with
// "/coding/v1". A configured address that is not https counts as not configured, so that a token
// never travels in clear.
std::string kimi_base_url(std::optional<std::string_view> configured,
                          std::optional<std::string_view> variant);

}  // namespace qm::quota
