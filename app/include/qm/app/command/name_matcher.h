// app/command/name_matcher.h — finding a command by its exact name: a switch on the name's
// length, then fixed-length compares against the candidates of that length (which the compiler
// turns into word compares). Nothing is allocated and no hash is computed.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>
#include <utility>

#include "qm/app/command/command.h"

namespace qm::app {

// Longest command name the matchers consider.
inline constexpr std::size_t kMaxCommandNameLength = 32;

namespace detail {

template <const auto& Table, std::size_t Length>
constexpr std::size_t count_of_length() {
  std::size_t n = 0;
  for (const CommandEntry& e : Table)
    n += e.name.size() == Length ? 1 : 0;
  return n;
}

// The indexes of the table's entries whose names have the given length.
template <const auto& Table, std::size_t Length>
constexpr auto indexes_of_length() {
  std::array<std::size_t, count_of_length<Table, Length>()> out{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < Table.size(); ++i) {
    if (Table[i].name.size() == Length)
      out[n++] = i;
  }
  return out;
}

template <const auto& Table, std::size_t Length>
const CommandEntry* match_length(const char* name) {
  static constexpr auto kIndexes = indexes_of_length<Table, Length>();
  for (const std::size_t i : kIndexes) {
    if (std::memcmp(name, Table[i].name.data(), Length) == 0)
      return &Table[i];
  }
  return nullptr;
}

template <const auto& Table, std::size_t... L>
const CommandEntry* match_any(std::string_view name, std::index_sequence<L...>) {
  using Matcher = const CommandEntry* (*)(const char*);
  static constexpr Matcher kByLength[] = {&match_length<Table, L>...};
  if (name.size() >= sizeof...(L))
    return nullptr;
  return kByLength[name.size()](name.data());
}

}  // namespace detail

// The entry of Table (a constexpr std::array of CommandEntry) whose name equals the given name
// byte for byte, or nullptr.
template <const auto& Table>
const CommandEntry* find_command(std::string_view name) {
  return detail::match_any<Table>(name, std::make_index_sequence<kMaxCommandNameLength + 1>());
}

// A command table with its matcher.
struct CommandTable {
  std::span<const CommandEntry> entries;
  const CommandEntry* (*find)(std::string_view name);
};

template <const auto& Table>
constexpr CommandTable make_command_table() {
  return {Table, &find_command<Table>};
}

}  // namespace qm::app
