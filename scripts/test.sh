#!/usr/bin/env bash
# Checks the sources' format and lint rules first (they take seconds); builds Quivermarsh and runs
# every test; then builds every library with its own tests a second time with AddressSanitizer
# and UndefinedBehaviorSanitizer and runs those tests again (the desktop program and the tests
# that span modules are left out there, to keep the run short on a small machine); last,
# fuzzes the media byte formats and the other readers of outside input for a few seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  # No optimisation, no debug information, and the sources of each target compiled in batches
  # (parsing the shared headers once per batch): the tests build quickly on a small machine.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=8 "$@" >/dev/null
  cmake --build "$dir" --parallel "$jobs"
  local log="$dir/ctest.log"
  if ctest --test-dir "$dir" --output-on-failure --parallel "$jobs" >"$log" 2>&1; then
    tail -n 3 "$log"
  else
    grep -vE '^ *(Start|[0-9]+/[0-9]+ Test .* Passed)' "$log" | tail -n 300
    return 1
  fi
}

echo "== format and lint"
./scripts/check_format.sh
(cd ui && node node_modules/eslint/bin/eslint.js --max-warnings 0 .)
echo "== tests"
run_suite build -DQM_BUILD_BENCH=ON
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DQM_SANITIZE=ON -DQM_BUILD_DESKTOP=OFF -DQM_BUILD_CROSS_MODULE_TESTS=OFF \
  "-DQM_MODULES=core;ssh;gitops;media;quota;platform;framework;app"
echo "== short fuzzing of the media byte formats"
./scripts/fuzz_media.sh
echo "== short fuzzing of the readers of outside input"
QM_FUZZ_SECONDS=${QM_FUZZ_SECONDS:-6} ./scripts/fuzz.sh
