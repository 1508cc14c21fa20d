// app/ssh_agent/agent_vocabulary.h — the user's answer to a signing confirmation.
#pragma once

#include "qm/app/command/vocabulary.h"

namespace qm::app {

enum class ConfirmAnswer : std::uint8_t { kDeny, kOnce, kRemember };
inline std::span<const std::string_view> wire_texts(ConfirmAnswer) {
  static constexpr std::array<std::string_view, 3> kTexts = {"deny", "once", "remember"};
  return kTexts;
}

}  // namespace qm::app
