// app/repos/repo_vocabulary.h — the words the repository commands take: the batch operation and
// the program a clone opens in.
#pragma once

#include "qm/app/command/vocabulary.h"

namespace qm::app {

enum class Op : std::uint8_t { kClone, kPull, kFetch };
inline std::span<const std::string_view> wire_texts(Op) {
  static constexpr std::array<std::string_view, 3> kTexts = {"clone", "pull", "fetch"};
  return kTexts;
}

enum class Target : std::uint8_t { kTerminal, kEditor, kFolder };
inline std::span<const std::string_view> wire_texts(Target) {
  static constexpr std::array<std::string_view, 3> kTexts = {"terminal", "editor", "folder"};
  return kTexts;
}

}  // namespace qm::app
