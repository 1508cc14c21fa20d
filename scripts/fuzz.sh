#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers of outside input (the agent's messages and
# sessions, private keys and public-key lines, the strict JSON reader with the command-argument,
# settings and account-server record readers, the Secret Key and recovery-code readers, the
# envelope opener) with clang, seeds each from inputs made by the real tools, and runs each for
# a short time.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${QM_FUZZ_SECONDS:-15}
build=build-fuzz/readers
targets=(agent_session_fuzz private_key_fuzz public_key_fuzz json_fuzz sync_records_fuzz
         key_text_fuzz envelope_fuzz command_args_fuzz settings_fuzz)

# The libraries compiled in batches of sixteen sources, as the test script builds them.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-gline-tables-only -O1" \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQM_FUZZ=ON -DQM_BUILD_TESTS=OFF \
  -DQM_BUILD_DESKTOP=OFF "-DQM_MODULES=core;ssh" -DCMAKE_UNITY_BUILD=ON \
  -DCMAKE_UNITY_BUILD_BATCH_SIZE=16 >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target "${targets[@]}"

rm -rf "$build/seeds" "$build/corpus"
python3 scripts/fuzz_seeds.py "$build/seeds"
for target in "${targets[@]}"; do
  echo "== fuzzing $target for ${seconds}s"
  # New inputs go to a corpus of this run; the seeds stay as the tools made them.
  mkdir -p "$build/corpus/$target"
  "$build/fuzz/"*"/$target" -max_total_time="$seconds" -max_len=65536 -timeout=60 \
    -print_final_stats=0 -artifact_prefix="$build/$target-" \
    "$build/corpus/$target" "$build/seeds/$target" 2>&1 | tail -n 2
  # The pipe hides the fuzzer's own exit status; read it back.
  [ "${PIPESTATUS[0]}" -eq 0 ]
done
