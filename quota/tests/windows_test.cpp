/*
 * Registers one test that passes without calling any quota code.
 */
#include "qm/quota/windows.h"

#include <gtest/gtest.h>

namespace qm::quota {
namespace {
TEST(Windows, Placeholder) { EXPECT_TRUE(true); }
}  // namespace
}  // namespace qm::quota
