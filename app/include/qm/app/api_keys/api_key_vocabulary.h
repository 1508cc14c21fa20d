// app/api_keys/api_key_vocabulary.h — the AI tool an API key is exported for.
#pragma once

#include "qm/app/command/vocabulary.h"

namespace qm::app {

enum class Tool : std::uint8_t { kClaudeCode, kOpenai };
inline std::span<const std::string_view> wire_texts(Tool) {
  static constexpr std::array<std::string_view, 2> kTexts = {"claude_code", "openai"};
  return kTexts;
}

}  // namespace qm::app
