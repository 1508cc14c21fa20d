#!/usr/bin/env bash
# Builds Quivermarsh and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build-run -G Ninja -DCMAKE_BUILD_TYPE=Release -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build build-run --parallel "$(nproc)"
exec build-run/app/desktop/quivermarsh "$@"
