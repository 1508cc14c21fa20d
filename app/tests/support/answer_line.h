// answer_line.h — reads one answer line of the command path in tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

namespace qm::app::testbed {

// The "ok" member of an answer line; a line that is no JSON object or has no "ok" fails the test,
// naming the line, and gives null.
inline nlohmann::json ok_of(const std::string& line) {
  const auto answer = nlohmann::json::parse(line, nullptr, false);
  const bool has_ok = answer.is_object() && answer.contains("ok");
  EXPECT_TRUE(has_ok) << line;
  return has_ok ? answer["ok"] : nlohmann::json();
}

}  // namespace qm::app::testbed
