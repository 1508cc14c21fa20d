#!/usr/bin/env bash
# Checks that every C++ source includes what it uses: each compiles on its own, as in a build
# without the test builds' batches (see check_includes.py). Sources named as arguments are the
# only ones checked.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-includes
# Configured only, never built: the compile commands of every source, the desktop's, the
# benchmarks' and every test's among them.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-O0 \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_UNITY_BUILD=OFF \
  -DQM_BUILD_BENCH=ON >/dev/null
clang++ -std=c++20 -O0 -pthread -x c++-header scripts/standard_headers.h -o "$build/standard_headers.pch"
python3 scripts/check_includes.py "$build" "$build/standard_headers.pch" "$@"
