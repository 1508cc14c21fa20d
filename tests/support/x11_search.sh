#!/usr/bin/env bash
# `xdotool search` with the same arguments, run again when it ended on an X error: xdotool stops
# at the first window that went away while it looked at it (BadWindow), and a starting program
# makes and drops windows of its own. Prints what the search found and ends as it did: 0 when
# something was found, 1 when nothing was.
set -uo pipefail
err=$(mktemp)
trap 'rm -f "$err"' EXIT
while true; do
  status=0
  out=$(xdotool search "$@" 2>"$err") || status=$?
  grep -q "X Error" "$err" || break
done
[ -n "$out" ] && printf '%s\n' "$out"
exit "$status"
