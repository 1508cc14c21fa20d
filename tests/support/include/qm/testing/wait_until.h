// qm/testing/wait_until.h — waiting for a condition that another thread brings about: polled
// with short pauses, for as long as it takes (the test runner's own time-out ends a test that
// never gets there), so a loaded machine only makes the wait longer.
#pragma once

#include <chrono>
#include <thread>

namespace qm::test {

template <class Condition>
void wait_until(Condition&& condition) {
  while (!condition())
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

}  // namespace qm::test
