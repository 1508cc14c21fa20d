// app/shell/shortcut_vocabulary.h — the two actions a global shortcut starts.
#pragma once

#include "qm/app/command/vocabulary.h"

namespace qm::app::shell {

enum class Which : std::uint8_t { kPanel, kLock };
inline std::span<const std::string_view> wire_texts(Which) {
  static constexpr std::array<std::string_view, 2> kTexts = {"panel", "lock"};
  return kTexts;
}

}  // namespace qm::app::shell
