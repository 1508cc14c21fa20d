#!/usr/bin/env bash
# Builds the libFuzzer targets of the media library's byte-format code (content sniffer and
# metadata strippers) with clang and runs each for a short time.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${QM_FUZZ_SECONDS:-20}
out=build-fuzz
mkdir -p "$out"
common=(-std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
        -Imedia/include -Icore/include)

clang++ "${common[@]}" media/fuzz/sniff_fuzz.cpp media/src/sniff.cpp \
  media/src/content_signatures.cpp media/src/zip_entries.cpp core/src/util/utf8.cpp \
  media/src/file_kind.cpp -o "$out/sniff_fuzz"
clang++ "${common[@]}" media/fuzz/strip_fuzz.cpp media/src/strip.cpp media/src/strip_jpeg.cpp \
  media/src/strip_png.cpp media/src/strip_webp.cpp -o "$out/strip_fuzz"

for target in sniff_fuzz strip_fuzz; do
  echo "== fuzzing $target for ${seconds}s"
  "$out/$target" -max_total_time="$seconds" -max_len=9000 -print_final_stats=0 2>&1 | tail -n 2
  # The pipe hides the fuzzer's own exit status; read it back.
  [ "${PIPESTATUS[0]}" -eq 0 ]
done
