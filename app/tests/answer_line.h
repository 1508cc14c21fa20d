// answer_line.h — reads one answer line of the command path in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

namespace qm::app::testbed {

// The "ok" member of an answer line; a line without one fails the test and gives null.
inline nlohmann::json ok_of(const std::string& line) {
  const auto answer = nlohmann::json::parse(line);
  EXPECT_TRUE(answer.contains("ok")) << line;
  return answer.contains("ok") ? answer["ok"] : nlohmann::json();
}

}  // namespace qm::app::testbed
