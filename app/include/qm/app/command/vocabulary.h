// app/command/vocabulary.h — how an enumeration that commands take as an argument or answer
// with is spelled on the wire, and the two such words several areas share.
//
// The rule: an enumeration lives in the area that uses it, in namespace qm::app (or below it),
// with a `wire_texts(E)` beside it that answers its wire texts in declaration order, indexed by
// the enumerator's value (the order an unknown-text failure lists them in). `arg_enum<E>` reads
// it as an argument and `json_enum_text` writes it; both find that overload by argument-dependent
// lookup, so nothing here names the area.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace qm::app {

// A setting that the settings, the agent and the key files read alike.
enum class SshMode : std::uint8_t { kAgent, kFiles, kOff };
// The kind of a group, which the items, repositories, API keys, SSH keys and agent all name.
enum class GroupKind : std::uint8_t { kRepo, kApiKey, kSshKey };

std::span<const std::string_view> wire_texts(GroupKind);
std::span<const std::string_view> wire_texts(SshMode);

// The wire text of one value, as records write it.
template <class E>
std::string_view json_enum_text(E value) {
  return wire_texts(E{})[static_cast<std::size_t>(value)];
}

}  // namespace qm::app
