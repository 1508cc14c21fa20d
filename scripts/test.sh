#!/usr/bin/env bash
# Builds Quivermarsh and runs every test: a normal build, then a second build of the tests
# with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
  ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" | tail -n 25
  # ctest's own exit status is lost to the pipe; read it back.
  [ "${PIPESTATUS[0]}" -eq 0 ]
}

echo "== tests"
run_suite build -DQM_BUILD_BENCH=ON
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DQM_SANITIZE=ON -DQM_BUILD_DESKTOP=OFF
