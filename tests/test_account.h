// tests/test_account.h — the account the cross-module tests register on the test server.
#pragma once

#include <string_view>

namespace qm::test {

inline constexpr std::string_view kEmail = "dev@example.test";
inline constexpr const char* kPassword = "correct horse battery staple";

}  // namespace qm::test
