#include "qm/framework/session_probe.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace qm::framework {
namespace {

// Under the private X server and session bus of the tests there is no logind session and no
// screen saver service: the probe must answer "not locked" rather than fail, and take its idle
// time from the X server, which input resets.
TEST(SessionProbeTest, AnswersWithoutSessionServicesAndSeesInput) {
  SessionProbe probe;
  EXPECT_FALSE(probe.session_locked());
  ASSERT_EQ(std::system("xdotool mousemove 10 10 mousemove 20 20"), 0);
  EXPECT_LT(probe.idle_time(), std::chrono::seconds(5));
}

}  // namespace
}  // namespace qm::framework
