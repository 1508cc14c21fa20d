# Sourced by the desktop smoke tests: a fresh HOME with its own XDG folders for the program, removed
# on exit together with the program the test started (its process id in $pid), and the path of the
# program's log.
home=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$home"' EXIT
export HOME=$home XDG_DATA_HOME=$home/data XDG_STATE_HOME=$home/state XDG_CONFIG_HOME=$home/config
export XDG_CACHE_HOME=$home/cache XDG_RUNTIME_DIR=$home/run
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
log=$XDG_STATE_HOME/quivermarsh/logs/quivermarsh.log
