#!/usr/bin/env bash
# Builds Quivermarsh and starts the desktop program.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQM_BUILD_TESTS=OFF >/dev/null
cmake --build build --parallel "$(nproc)"
if [ -x build/app/quivermarsh ]; then
  exec build/app/quivermarsh "$@"
fi
echo "The libraries are built; the desktop program is not part of this build yet."
