#!/usr/bin/env bash
# Checks the sources' format and lint rules first (they take seconds), and on a machine with four
# processors or more that every source compiles on its own. Builds Quivermarsh with GCC: the
# program, its desktop, the benchmarks and the tests that span modules or need the desktop, and
# runs those tests. Then builds every library with its own tests with clang, AddressSanitizer and
# UndefinedBehaviorSanitizer and runs those (each library's tests are built and run once, there).
# Last, fuzzes the media byte formats and the other readers of outside input for a few seconds
# each.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=$(nproc)
run_suite() {
  local dir=$1
  shift
  # No optimisation, no debug information, and the sources of each target compiled in batches
  # (parsing the shared headers once per batch): the tests build quickly on a small machine.
  # lld links the large test programs several times faster than the system's default linker.
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
    -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 -DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=lld \
    "$@" >/dev/null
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
# Compiling every source on its own takes 25 to 40 processor-minutes, more than a two-processor
# machine has to spare in this run; the batched builds below would hide what it finds.
if ((jobs >= 4)); then
  echo "== every source compiles on its own"
  ./scripts/check_includes.sh
else
  echo "== every source compiles on its own: left out on $jobs processors (scripts/check_includes.sh)"
fi
echo "== tests"
run_suite build -DQM_BUILD_BENCH=ON -DQM_BUILD_MODULE_TESTS=OFF
echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer"
# clang compiles the sanitized build in little more than half the time GCC takes. A sanitized
# program takes over a second to start, so each test program runs as a few processes that share
# its tests, rather than one process per test.
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  run_suite build-asan -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQM_SANITIZE=ON \
  -DQM_BUILD_DESKTOP=OFF -DQM_BUILD_CROSS_MODULE_TESTS=OFF -DQM_TEST_SHARDS=4 \
  "-DQM_MODULES=core;ssh;gitops;media;quota;platform;framework;app"
echo "== short fuzzing of the media byte formats"
./scripts/fuzz_media.sh
echo "== short fuzzing of the readers of outside input"
QM_FUZZ_SECONDS=${QM_FUZZ_SECONDS:-6} ./scripts/fuzz.sh
