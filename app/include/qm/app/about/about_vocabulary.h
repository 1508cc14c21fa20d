// app/about/about_vocabulary.h — the program folders the about page opens.
#pragma once

#include "qm/app/command/vocabulary.h"

namespace qm::app {

enum class AppDir : std::uint8_t { kData, kLogs };
inline std::span<const std::string_view> wire_texts(AppDir) {
  static constexpr std::array<std::string_view, 2> kTexts = {"data", "logs"};
  return kTexts;
}

}  // namespace qm::app
