// app/secrets/secret_vocabulary.h — the words the secret file commands take: where a tracked
// file applies, and the version a conflict is resolved to.
#pragma once

#include "qm/app/command/vocabulary.h"

namespace qm::app {

enum class Scope : std::uint8_t { kAll, kDevice };
inline std::span<const std::string_view> wire_texts(Scope) {
  static constexpr std::array<std::string_view, 2> kTexts = {"all", "device"};
  return kTexts;
}

enum class Choice : std::uint8_t { kDisk, kVault, kOther };
inline std::span<const std::string_view> wire_texts(Choice) {
  static constexpr std::array<std::string_view, 3> kTexts = {"disk", "vault", "other"};
  return kTexts;
}

}  // namespace qm::app
