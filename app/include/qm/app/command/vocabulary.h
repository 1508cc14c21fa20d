// app/command/vocabulary.h — the enumerations that commands take as arguments, with their wire
// texts in declaration order (the order an unknown-text failure lists them in).
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::app {

enum class Op : std::uint8_t { kClone, kPull, kFetch };
enum class Tool : std::uint8_t { kClaudeCode, kOpenai };
enum class Scope : std::uint8_t { kAll, kDevice };
enum class Choice : std::uint8_t { kDisk, kVault, kOther };
enum class GroupKind : std::uint8_t { kRepo, kApiKey, kSshKey };
enum class Which : std::uint8_t { kPanel, kLock };
enum class AppDir : std::uint8_t { kData, kLogs };
enum class ConfirmAnswer : std::uint8_t { kDeny, kOnce, kRemember };
enum class SshMode : std::uint8_t { kAgent, kFiles, kOff };
enum class Target : std::uint8_t { kTerminal, kEditor, kFolder };

// The wire texts of each enumeration, indexed by the enumerator's value.
std::span<const std::string_view> wire_texts(Op);
std::span<const std::string_view> wire_texts(Tool);
std::span<const std::string_view> wire_texts(Scope);
std::span<const std::string_view> wire_texts(Choice);
std::span<const std::string_view> wire_texts(GroupKind);
std::span<const std::string_view> wire_texts(Which);
std::span<const std::string_view> wire_texts(AppDir);
std::span<const std::string_view> wire_texts(ConfirmAnswer);
std::span<const std::string_view> wire_texts(SshMode);
std::span<const std::string_view> wire_texts(Target);

// The wire text of one value, as records write it.
template <class E>
std::string_view json_enum_text(E value) {
  return wire_texts(E{})[static_cast<std::size_t>(value)];
}

}  // namespace qm::app
