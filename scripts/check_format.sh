#!/usr/bin/env bash
# Checks that every C++ source of the repository is in the project's format (clang-format 14
# with .clang-format) and names the ones that are not; `clang-format -i FILE` formats one.
set -euo pipefail
cd "$(dirname "$0")/.."

format=$(command -v clang-format-14 || command -v clang-format || true)
if [[ -z "$format" ]]; then
  echo "clang-format 14 is missing (scripts/setup.sh installs it)" >&2
  exit 1
fi
if ! "$format" --version | grep -q 'version 14\.'; then
  echo "$format is not clang-format 14: $("$format" --version)" >&2
  exit 1
fi

# The tracked sources and the new ones not yet added (without what .gitignore leaves out) that
# are still there.
git ls-files -z --cached --others --exclude-standard -- '*.cpp' '*.h' '*.cc' '*.hpp' |
  while IFS= read -r -d '' file; do [[ -f "$file" ]] && printf '%s\0' "$file"; done |
  xargs -0 -r -n 64 -P "$(nproc)" "$format" --dry-run -Werror
