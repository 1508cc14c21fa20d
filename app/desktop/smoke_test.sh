#!/usr/bin/env bash
# Starts the real program in a private X session with a fresh home: the main window appears
# with its title and size, a second start hands over to the first and adds no window, and the
# program ends when asked.
set -euo pipefail
program=$1
home=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null || true; rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config
export XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"

"$program" >"$home/out.log" 2>&1 &
pid=$!
window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quivermarsh$' | head -n 1)
[ -n "$window" ] || { echo "no main window"; cat "$home/out.log"; exit 1; }
size=$(xwininfo -id "$window" | awk '/Width:/{w=$2} /Height:/{h=$2} END{print w "x" h}')
[ "$size" = "1180x760" ] || { echo "main window is $size"; exit 1; }

timeout 30 "$program" >/dev/null 2>&1 || { echo "second start did not hand over"; exit 1; }
count=$(xdotool search --onlyvisible --name '^Quivermarsh$' | wc -l)
[ "$count" -eq 1 ] || { echo "$count visible windows after the second start"; exit 1; }
kill -0 "$pid" || { echo "first instance ended"; exit 1; }
grep -q "Quivermarsh 已启动" "$XDG_STATE_HOME/quivermarsh/logs/quivermarsh.log" || { echo "no log"; exit 1; }

kill -TERM "$pid"
timeout 20 tail --pid="$pid" -f /dev/null || { echo "program did not end"; exit 1; }
echo "desktop smoke test passed"
