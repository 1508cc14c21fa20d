// app/command/join_rows.h — joining the command rows of several areas into one table.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>

#include "qm/app/command/command.h"

namespace qm::app {

// The rows of every given array, in the order given, as one array (each area keeps its own rows
// and the program's table is their join).
template <std::size_t... N>
constexpr auto join_rows(const std::array<CommandEntry, N>&... rows) {
  std::array<CommandEntry, (N + ... + 0)> joined{};
  std::size_t at = 0;
  ((std::copy(rows.begin(), rows.end(), joined.begin() + at), at += rows.size()), ...);
  return joined;
}

}  // namespace qm::app
