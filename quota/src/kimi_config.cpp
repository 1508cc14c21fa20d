#include "qm/quota/kimi_config.h"

#include <exception>

#include <toml++/toml.h>

#include "qm/core/util/text.h"

namespace qm::quota {

std::optional<std::string> kimi_config_toml_base_url(std::string_view toml_text) {
  try {
    const toml::table table = toml::parse(toml_text);
    const auto value = table["providers"]["managed:kimi-code"]["base_url"].value<std::string>();
    if (!value || trim_white_space(*value).empty())
      return std::nullopt;
    return value;
  } catch (const std::exception&) {
    // A broken config.toml is no error: the next rule for the base address applies.
    return std::nullopt;
  }
}

}  // namespace qm::quota
